# The front door: `make run` to watch the colony, `make test` for the suite.
# Both install the Debian packages that are missing first.

BUILD_DIR := build
SANITIZE_DIR := build-sanitize
# The web build: its CMake tree, and the page's files any server can serve.
WASM_DIR := $(BUILD_DIR)/wasm
WEB_DIR := $(BUILD_DIR)/web
PORT ?= 8000
JOBS := $(shell nproc)
WERROR := $(if $(CI),ON,OFF)
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
ARGS ?=

PACKAGES := cmake g++ make pkg-config \
  libcli11-dev libpng-dev libgif-dev libsdl2-dev libncurses-dev \
  libgtest-dev libgmock-dev libbenchmark-dev libx11-dev \
  xvfb xauth xdotool x11-apps x11-utils time parallel gnuplot-nox \
  emscripten chromium nodejs
# The one-node Slurm cluster that the sweep's tests start.
SLURM_PACKAGES := slurmctld slurmd slurm-client munge

PREFIX ?= /usr/local

.PHONY: all setup install-npm build run web serve test bench install format format-check clean

all: build

# Installs those of the packages named in $(1) that are missing, waiting for
# another install's lock rather than failing on it; $(2) is more apt-get options.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=600 install -y -qq $(2) $$missing; \
	fi
endef

setup:
	$(call install_missing,$(PACKAGES))
	@# What they recommend is a cluster's worth of plugins.
	$(call install_missing,$(SLURM_PACKAGES),--no-install-recommends)
	@# Some builds of nodejs bring npm with them; Debian's own comes apart.
	@command -v npm >/dev/null || $(MAKE) --no-print-directory install-npm

install-npm:
	$(call install_missing,npm)

$(BUILD_DIR)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCOLONY_WERROR=$(WERROR)

build: setup $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/colony $(ARGS)

# Debian's node is not searched for Debian's node packages (acorn) unless told.
$(WASM_DIR)/CMakeCache.txt: | setup
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WASM_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DCOLONY_WERROR=$(WERROR) -DCOLONY_WEB_DIR=$(CURDIR)/$(WEB_DIR)

web: setup $(WASM_DIR)/CMakeCache.txt
	NODE_PATH=/usr/share/nodejs cmake --build $(WASM_DIR) -j $(JOBS)

serve: web
	node tools/serve.mjs $(WEB_DIR) $(PORT)

# The browser tests' node packages, pinned by package-lock.json.
node_modules/.package-lock.json: package.json package-lock.json | setup
	npm ci --no-audit --no-fund

test: build web node_modules/.package-lock.json
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLONY_SANITIZE=ON -DCOLONY_WERROR=$(WERROR)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# colony, colony-sweep, colony-plot and the man page, under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

bench: build web node_modules/.package-lock.json
	$(call install_missing,valgrind)
	bench/run.sh $(BUILD_DIR)
	bench/slurm_sweep.sh $(BUILD_DIR)
	COLONY_BINARY=$(BUILD_DIR)/colony COLONY_WEB_DIR=$(WEB_DIR) node bench/web.mjs

format:
	$(call install_missing,clang-format)
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	$(call install_missing,clang-format)
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
