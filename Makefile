# The front door: `make run` to watch the colony, `make test` for the suite.
# Both install the Debian packages that are missing first.

BUILD_DIR := build
SANITIZE_DIR := build-sanitize
JOBS := $(shell nproc)
WERROR := $(if $(CI),ON,OFF)
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
ARGS ?=

PACKAGES := cmake g++ make pkg-config \
  libcli11-dev libpng-dev libgif-dev libsdl2-dev libncurses-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev \
  xvfb xauth xdotool x11-apps x11-utils time parallel gnuplot-nox

PREFIX ?= /usr/local

.PHONY: all setup build run test bench install format format-check clean

all: build

# Installs those of the packages named in $(1) that are missing.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

setup:
	$(call install_missing,$(PACKAGES))

$(BUILD_DIR)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCOLONY_WERROR=$(WERROR)

build: setup $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/colony $(ARGS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLONY_SANITIZE=ON -DCOLONY_WERROR=$(WERROR)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# colony, colony-sweep, colony-plot and the man page, under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

bench: build
	$(call install_missing,valgrind)
	bench/run.sh $(BUILD_DIR)

format:
	$(call install_missing,clang-format)
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	$(call install_missing,clang-format)
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
