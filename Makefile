# The front door: `make` builds the program and the tools, `make run` to watch
# the colony, `make test` for the suite. Each target installs the Debian
# packages it needs that are missing first: `make run` only what building and
# running the program takes. None installs a package that starts a service,
# nor what the packages only recommend.

BUILD_DIR := build
SANITIZE_DIR := build-sanitize
# The fuzz targets, built with clang.
FUZZ_DIR := build-fuzz
# The web build: its CMake tree, and the page's files any server can serve.
WASM_DIR := $(BUILD_DIR)/wasm
WEB_DIR := $(BUILD_DIR)/web
PORT ?= 8000
JOBS := $(shell nproc)
WERROR := $(if $(CI),ON,OFF)
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)
ARGS ?=

# What building and running the program takes.
RUN_PACKAGES := cmake g++ make pkg-config \
  libpng-dev libsdl2-dev libncurses-dev
# What colony-sweep, colony-plot and colony-summary run.
TOOL_PACKAGES := parallel python3 python3-numpy python3-pandas python3-matplotlib
# What `man colony` (once installed) and `man ./colony.1` read the pages with.
MAN_PACKAGES := man-db
# The tests and benches, built and run on a display of their own; nftables
# cuts a test's host off inside its own network namespace (its service is
# never enabled).
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev libx11-dev libgif-dev zlib1g-dev \
  xvfb xauth xdotool x11-apps x11-utils time $(MAN_PACKAGES) bsdextrautils openssh-client git \
  nftables iproute2
# A bare X window manager, which reads a window's title as ICCCM types it.
WM_PACKAGES := twm
# The tools' package installed by pip into a virtual environment, and the
# notebook under docs/ executed as a researcher would run it.
PYTHON_TEST_PACKAGES := python3-venv jupyter-nbconvert python3-ipykernel
# The web build, and the browser its page is tested and shown in; node runs
# the page's tests and checks its scripts, Debian's, wherever another may be.
NODE_PACKAGES := nodejs
NODE := /usr/bin/node
WEB_PACKAGES := cmake make emscripten binaryen node-terser
BROWSER_PACKAGES := chromium
# libFuzzer and clang's sanitizers, for the fuzz targets of make test-sanitize.
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
# The daemons the sweep's tests start on their own (an sshd; munged,
# slurmctld and slurmd for a one-node Slurm cluster) and Slurm's clients,
# which need munge. Installed, their packages would start and enable services
# (an sshd on port 22): they are unpacked into DAEMON_DIR instead, where no
# maintainer script runs and nothing but the tests starts them, and only the
# libraries they link are installed.
DAEMON_PACKAGES := openssh-server munge slurmctld slurmd slurm-client slurm-wlm-basic-plugins
DAEMON_LIBRARIES := libwrap0 libaudit1 libcom-err2 libcrypt1 libgssapi-krb5-2 libkrb5-3 libpam0g \
  libselinux1 libssl3 libsystemd0 zlib1g libbz2-1.0 libgcrypt20 libmunge2 libdbus-1-3 libhwloc15 \
  libjson-c5 liblua5.1-0 liblz4-1 libnuma1 libreadline8 libyaml-0-2
DAEMON_DIR := $(BUILD_DIR)/daemons

PREFIX ?= /usr/local

.PHONY: all setup setup-run setup-tools setup-man setup-build setup-daemons setup-node setup-web setup-browser install-npm \
  build build-program run web serve test test-sanitize bench docs science finite-size install format format-check clean

# The program and the tools, with what they need to run.
all: build-program setup-tools setup-man

# Installs those of the packages named in $(1) that are missing, waiting for
# another install's lock rather than failing on it, without what they only
# recommend (chromium's would bring avahi-daemon, a service).
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing Debian packages:" $$missing; \
	  $(SUDO) apt-get -o DPkg::Lock::Timeout=600 update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends $$missing; \
	fi
endef

setup-run:
	$(call install_missing,$(RUN_PACKAGES))

setup-tools:
	$(call install_missing,$(TOOL_PACKAGES))

setup-man:
	$(call install_missing,$(MAN_PACKAGES))

# What the program, its tests and benches need to build and run.
setup-build:
	$(call install_missing,$(RUN_PACKAGES) $(TOOL_PACKAGES) $(TEST_PACKAGES) $(WM_PACKAGES) \
	  $(PYTHON_TEST_PACKAGES))

# The daemons' packages, at the versions apt would install, unpacked as they
# stand; Slurm's programs get the names its packages give them through
# alternatives. Done again only when the list changes.
setup-daemons:
	$(call install_missing,$(DAEMON_LIBRARIES))
	@if [ "$$(cat $(DAEMON_DIR)/unpacked 2>/dev/null)" != "$(DAEMON_PACKAGES)" ]; then \
	  echo "Unpacking Debian packages into $(DAEMON_DIR):" $(DAEMON_PACKAGES); \
	  rm -rf $(DAEMON_DIR) && mkdir -p $(DAEMON_DIR)/debs && cd $(DAEMON_DIR)/debs && \
	  { apt-get -qq download $(DAEMON_PACKAGES) 2>/dev/null || \
	    { $(SUDO) apt-get -o DPkg::Lock::Timeout=600 update -qq && apt-get -qq download $(DAEMON_PACKAGES); }; } && \
	  for deb in *.deb; do dpkg-deb -x "$$deb" ..; done && cd .. && rm -rf debs && \
	  for program in slurmctld slurmd slurmstepd; do ln -s $$program-wlm usr/sbin/$$program; done && \
	  echo "$(DAEMON_PACKAGES)" >unpacked; \
	fi

setup-browser: setup-web
	$(call install_missing,$(BROWSER_PACKAGES))

# Everything any target needs, on a machine that has nothing yet.
setup: setup-build setup-browser setup-daemons

setup-node:
	$(call install_missing,$(NODE_PACKAGES))
	@# Some builds of nodejs bring npm with them; Debian's own comes apart.
	@command -v npm >/dev/null || $(MAKE) --no-print-directory install-npm

setup-web: setup-node
	$(call install_missing,$(WEB_PACKAGES))

install-npm:
	$(call install_missing,npm)

CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DCOLONY_WERROR=$(WERROR) -DCOLONY_NODE=$(NODE)
FUZZ_CONFIGURE = cmake -S . -B $(FUZZ_DIR) -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCOLONY_FUZZ=ON -DBUILD_TESTING=OFF -DCOLONY_WERROR=$(WERROR)
SANITIZE_CONFIGURE = cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCOLONY_SANITIZE=ON \
  -DCOLONY_WERROR=$(WERROR) -DCOLONY_DAEMONS=$(abspath $(DAEMON_DIR))

# The program alone; a tree configured for the tests is left as it is.
build-program: setup-run
	@[ -f $(BUILD_DIR)/CMakeCache.txt ] || $(CONFIGURE) -DBUILD_TESTING=OFF
	cmake --build $(BUILD_DIR) -j $(JOBS) --target colony

# The program, the tests and the benches.
build: setup-build
	@grep -qs '^BUILD_TESTING:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt || $(CONFIGURE) -DBUILD_TESTING=ON \
	  -DCOLONY_DAEMONS=$(abspath $(DAEMON_DIR))
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Off a terminal, the program's "BGI Error: Graphics not initialized" line
# only repeats on standard output what its line on standard error says.
run: private SHELL := /bin/bash
run: private .SHELLFLAGS := -o pipefail -c
run: build-program
	@if [ -t 1 ]; then ./$(BUILD_DIR)/colony $(ARGS); \
	else ./$(BUILD_DIR)/colony $(ARGS) | sed '/^BGI Error: Graphics not initialized (use InitGraph)\r$$/d'; fi

# Debian's node is not searched for Debian's node packages (acorn) unless told.
$(WASM_DIR)/CMakeCache.txt: | setup-web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WASM_DIR) -DCMAKE_BUILD_TYPE=Release \
	  -DCOLONY_WERROR=$(WERROR) -DCOLONY_WEB_DIR=$(CURDIR)/$(WEB_DIR) -DCOLONY_NODE=$(NODE)

web: setup-web $(WASM_DIR)/CMakeCache.txt
	NODE_PATH=/usr/share/nodejs cmake --build $(WASM_DIR) -j $(JOBS)

serve: web
	$(NODE) tools/serve.mjs $(WEB_DIR) $(PORT)

# The node packages (playwright-core for the browser, eslint), pinned by
# package-lock.json.
node_modules/.package-lock.json: package.json package-lock.json | setup-node
	npm ci --no-audit --no-fund

# The suite leaves the source tree as it found it: what it writes goes into
# the build trees and temporary folders.
test: build web node_modules/.package-lock.json setup-browser setup-daemons
	@git status --porcelain --untracked-files=all >$(BUILD_DIR)/tree-before-test 2>/dev/null || true
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitize
	@git status --porcelain --untracked-files=all 2>/dev/null | diff $(BUILD_DIR)/tree-before-test - \
	  || { echo "make test changed the source tree (above)"; exit 1; }

# The suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer
# (the page and the Slurm cluster are tested once, in the plain build); then
# the option table and the page's query under libFuzzer, 25 seconds each side
# by side, and the inputs that once failed.
test-sanitize: setup-build setup-daemons
	$(SANITIZE_CONFIGURE)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)
	$(call install_missing,$(FUZZ_PACKAGES))
	$(FUZZ_CONFIGURE)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target options_fuzz query_fuzz
	ctest --test-dir $(FUZZ_DIR) --output-on-failure -j 4

# colony, colony-sweep, colony-plot, colony-summary and the man pages, under $(DESTDIR)$(PREFIX).
install: build-program
	$(call install_missing,$(TOOL_PACKAGES) $(MAN_PACKAGES))
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

bench: build web node_modules/.package-lock.json setup-browser setup-daemons
	$(call install_missing,valgrind)
	bench/run.sh $(BUILD_DIR)
	bench/recorder.sh $(BUILD_DIR)
	bench/step.sh $(BUILD_DIR)
	COLONY_DAEMONS=$(abspath $(DAEMON_DIR)) bench/slurm_sweep.sh $(BUILD_DIR)
	bench/sweep_start.sh
	bench/tools_speed.sh
	bench/sweep_efficiency.sh $(BUILD_DIR)
	COLONY_BINARY=$(BUILD_DIR)/colony COLONY_WEB_DIR=$(WEB_DIR) $(NODE) bench/web.mjs
	$(NODE) bench/serve.mjs

# The README's pictures, made again by the program itself: the field, the
# recording, the window, the terminal, and last the page, which changes most
# (the sweep's are `make science`'s).
DOCS_WORK := $(BUILD_DIR)/docs
docs: build-program web node_modules/.package-lock.json setup-browser
	$(call install_missing,netpbm xvfb xdotool x11-apps x11-utils tmux)
	mkdir -p $(DOCS_WORK)
	./$(BUILD_DIR)/colony --display none --seed 1 --ticks 3000000 --delay 0 \
	  --snapshot $(DOCS_WORK)/field.png >/dev/null
	@# 4:3 at twice the size, each pixel a block, as the window shows it.
	pngtopnm $(DOCS_WORK)/field.png | pamscale -xscale 2 -yscale 2.4 -nomix | pnmtopng >docs/colony.png
	./$(BUILD_DIR)/colony --display none --seed 3 --ticks 300000 --delay 0 \
	  --record docs/colony.gif --record-every 1500 >/dev/null
	COLONY_WEB_DIR=$(WEB_DIR) $(NODE) docs/page_picture.mjs docs/web.png
	COLONY_WEB_DIR=$(WEB_DIR) $(NODE) docs/page_picture.mjs docs/web-phone.png 390x844
	COLONY_WEB_DIR=$(WEB_DIR) $(NODE) docs/page_picture.mjs docs/web-desktop.png 1280x800
	COLONY_WEB_DIR=$(WEB_DIR) $(NODE) docs/page_picture.mjs docs/web-focus.png focus
	@# The window in full screen under a bare X server, its figures along the bottom.
	docs/window_picture.sh $(BUILD_DIR) docs/window-full-screen.png
	@# The terminal view at 80 x 24, paused, into the README.
	docs/terminal_picture.sh $(BUILD_DIR) README.md

# docs/science.md's numbers and pictures, from one run of the grid: the sweep,
# its summaries (medians with bootstrap intervals, shares with Wilson ones)
# and its pictures, and one-carrier runs long enough to freeze (ended once
# frozen), into docs/science/. SCIENCE_SEEDS=1-20 for a smaller run, whose
# numbers and pictures go into $(SCIENCE_WORK)/docs instead: the committed
# ones stay those of the text.
SCIENCE_WORK := $(BUILD_DIR)/science
SCIENCE_SEEDS ?= 1-100
SCIENCE_OUT := $(if $(filter 1-100,$(SCIENCE_SEEDS)),docs/science,$(SCIENCE_WORK)/docs)
SCIENCE_GRID := --seeds $(SCIENCE_SEEDS) --carriers 1,2,5,10,20,50,100,200,500,1000 --ticks 1000000 \
  --rules faithful,conserving
SCIENCE_LONG := --seeds $(SCIENCE_SEEDS) --carriers 1,2 --ticks 30000000 --end-when-frozen \
  --stats-every 10/decade --rules faithful,conserving
SCIENCE_COLUMNS := heaps,largest,ground,held,lost,largest_of_placed,largest_of_left
# The ticks at which the carriers have made 10 million steps, from 1,000 carriers to 10.
SCIENCE_STEPS := 10000,20000,50000,100000,200000,500000,1000000
science: build-program
	$(call install_missing,$(TOOL_PACKAGES))
	tools/colony-sweep -j $(JOBS) --colony $(BUILD_DIR)/colony $(SCIENCE_GRID) $(SCIENCE_WORK)/sweep
	tools/colony-sweep -j $(JOBS) --colony $(BUILD_DIR)/colony $(SCIENCE_LONG) $(SCIENCE_WORK)/long
	mkdir -p $(SCIENCE_OUT)
	tools/colony-summary -m $(SCIENCE_OUT)/milestones.csv --at 10000,100000,end,reached_5,frozen \
	  --columns $(SCIENCE_COLUMNS) $(SCIENCE_WORK)/sweep/sweep.csv >$(SCIENCE_OUT)/summary.txt
	tools/colony-summary --csv --at 10000,100000,end,reached_5,frozen \
	  --columns $(SCIENCE_COLUMNS) $(SCIENCE_WORK)/sweep/sweep.csv >$(SCIENCE_OUT)/summary.csv
	tools/colony-summary --at $(SCIENCE_STEPS) --columns heaps $(SCIENCE_WORK)/sweep/sweep.csv \
	  >$(SCIENCE_OUT)/steps.txt
	tools/colony-summary -m $(SCIENCE_OUT)/long-milestones.csv --at 1000000,end,frozen --columns heaps,largest \
	  $(SCIENCE_WORK)/long/sweep.csv >$(SCIENCE_OUT)/long.txt
	tools/colony-plot -o $(SCIENCE_WORK)/sweep $(SCIENCE_WORK)/sweep/sweep.csv
	tools/colony-plot --x carrier-steps -o $(SCIENCE_WORK)/steps $(SCIENCE_WORK)/sweep/sweep.csv
	tools/colony-plot --band interval --panels carriers -o $(SCIENCE_WORK)/rules $(SCIENCE_WORK)/sweep/sweep.csv
	cp $(SCIENCE_WORK)/sweep-time.png $(SCIENCE_WORK)/sweep-merging.png $(SCIENCE_WORK)/sweep-shares.png \
	  $(SCIENCE_WORK)/sweep-slopes.png $(SCIENCE_WORK)/steps-time.png $(SCIENCE_WORK)/steps-merging.png \
	  $(SCIENCE_WORK)/rules-time.png $(SCIENCE_WORK)/sweep-frozen.png $(SCIENCE_WORK)/sweep-split.png $(SCIENCE_OUT)/

# docs/finite-size.md's numbers and pictures: three fields at one density of loads
# and carriers, both rules, from colony's start and from a random one, a
# million ticks (a sweep each field, merged), and from colony's start for 10
# million ticks, into docs/finite-size/ (FINITE_SEEDS=1-20: into
# $(FINITE_WORK)/docs).
FINITE_WORK := $(BUILD_DIR)/finite-size
FINITE_SEEDS ?= 1-100
FINITE_OUT := $(if $(filter 1-100,$(FINITE_SEEDS)),docs/finite-size,$(FINITE_WORK)/docs)
FINITE_FIELDS := 320x200:300:10 640x400:1200:40 1280x800:4800:160
FINITE_AT := 1000,10000,100000,end,reached_50,reached_20,reached_5
FINITE_COLUMNS := heaps,largest,ground,held,lost,left_of_placed,largest_of_placed
finite-size: build-program
	$(call install_missing,$(TOOL_PACKAGES))
	for field in $(FINITE_FIELDS); do \
	  set -- $$(echo $$field | tr : ' '); \
	  tools/colony-sweep -j $(JOBS) --colony $(BUILD_DIR)/colony --seeds $(FINITE_SEEDS) --ticks 1000000 \
	    --rules faithful,conserving --start 100:100,random --field $$1 --loads $$2 --carriers $$3 \
	    $(FINITE_WORK)/$$1 || exit 1; \
	  tools/colony-sweep -j $(JOBS) --colony $(BUILD_DIR)/colony --seeds $(FINITE_SEEDS) --ticks 10000000 \
	    --stats-every 10/decade --rules faithful,conserving --field $$1 --loads $$2 --carriers $$3 \
	    $(FINITE_WORK)/long-$$1 || exit 1; \
	done
	cat $(foreach field,$(FINITE_FIELDS),$(FINITE_WORK)/$(firstword $(subst :, ,$(field)))/sweep.csv) \
	  >$(FINITE_WORK)/fields.csv
	cat $(foreach field,$(FINITE_FIELDS),$(FINITE_WORK)/long-$(firstword $(subst :, ,$(field)))/sweep.csv) \
	  >$(FINITE_WORK)/long.csv
	mkdir -p $(FINITE_OUT)
	tools/colony-summary -m $(FINITE_OUT)/milestones.csv --at $(FINITE_AT) \
	  --columns $(FINITE_COLUMNS) $(FINITE_WORK)/fields.csv >$(FINITE_OUT)/summary.txt
	tools/colony-summary --csv --at $(FINITE_AT) \
	  --columns $(FINITE_COLUMNS) $(FINITE_WORK)/fields.csv >$(FINITE_OUT)/summary.csv
	tools/colony-summary --csv --at 100000,1000000,3000000,end --columns $(FINITE_COLUMNS) \
	  $(FINITE_WORK)/long.csv >$(FINITE_OUT)/long.csv
	tools/colony-summary --at 100000,1000000,3000000,end --columns $(FINITE_COLUMNS) \
	  $(FINITE_WORK)/long.csv >$(FINITE_OUT)/long.txt
	tools/colony-plot --band interval -o $(FINITE_WORK)/ticks $(FINITE_WORK)/fields.csv
	tools/colony-plot --band interval --x carrier-steps -o $(FINITE_WORK)/steps $(FINITE_WORK)/fields.csv
	tools/colony-plot --band interval -o $(FINITE_WORK)/long $(FINITE_WORK)/long.csv
	cp $(FINITE_WORK)/ticks-time.png $(FINITE_WORK)/ticks-merging.png $(FINITE_WORK)/ticks-shares.png \
	  $(FINITE_WORK)/ticks-slopes.png $(FINITE_WORK)/ticks-area.png $(FINITE_WORK)/steps-time.png \
	  $(FINITE_WORK)/steps-merging.png $(FINITE_WORK)/long-area.png $(FINITE_WORK)/long-time.png $(FINITE_OUT)/

format:
	$(call install_missing,clang-format)
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# The code against .clang-format, the shell scripts with shellcheck, and the
# page's scripts and the node scripts with eslint (eslint.config.js).
format-check: node_modules/.package-lock.json
	$(call install_missing,clang-format shellcheck pyflakes3)
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
	shellcheck -x $$(git ls-files '*.sh' .ci/run)
	pyflakes3 $$(git ls-files '*.py' 'tools/colony-*' ':!*.1')
	$(NODE) node_modules/eslint/bin/eslint.js --max-warnings 0 $$(git ls-files '*.mjs' '*.js' '*.html')

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
