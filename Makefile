# ward360: the two commands a newcomer needs are `make demo` and `make test`.
# Both install what is missing (Debian packages), configure and build in build/.

MAKEFLAGS += --no-print-directory

BUILD    := build
JOBS     := $(shell nproc)
# Debian packages the build needs; `deps` installs only those that are missing.
PACKAGES := cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            nlohmann-json3-dev libsimdjson-dev libcli11-dev libcpp-httplib-dev libsqlite3-dev libssl-dev \
            ffmpeg espeak-ng curl \
            libsdl2-dev libx11-dev libgl-dev libgl1-mesa-dri libfreetype-dev libharfbuzz-dev libpng-dev xvfb xauth \
            libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev \
            fonts-noto-core fonts-noto-cjk fonts-symbola \
            nodejs python3-boto3 clang-14 libclang-rt-14-dev gdb
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# Optimised, with line tables and function names for backtraces (-g1): full debug information
# costs a fifth of the build.
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"

.PHONY: all deps configure build test demo demo-content bench san-configure asan clean cloud-stack window fuzz

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update && $(SUDO) apt-get install -y $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j$(JOBS)

# The local cloud stack's Node packages, from the lock file, when they are missing. Debian's npm
# only where the installed Node brings none of its own (the two packages conflict).
CLOUD_STACK := tests/cloud_stack
cloud-stack: deps
	@command -v npm >/dev/null || $(SUDO) apt-get install -y -o DPkg::Lock::Timeout=900 npm
	@[ -d $(CLOUD_STACK)/node_modules ] || (cd $(CLOUD_STACK) && npm ci --no-audit --no-fund)

# A test that hangs prints the stacks of its threads (tests/support/hang_watch.cpp) into
# <tree>/hang-reports/, shown after the run; a test that times out runs once more, because the
# window tests stand on an X server and a software GL driver of the machine's own.
CTEST = rm -rf $(1)/hang-reports; WARD360_TEST_HANG_REPORTS=$(abspath $(1))/hang-reports \
        ctest --test-dir $(1) --output-on-failure -j$(JOBS) --repeat after-timeout:2; rc=$$?; \
        for f in $(1)/hang-reports/*; do [ -f "$$f" ] && { echo "== hang report $$f"; cat "$$f"; }; done; exit $$rc

test: build cloud-stack
	@$(call CTEST,$(BUILD))

# The demo content (content/demo/pack_demo.sh: its media made by Debian's tools, packed for the host).
DEMO_CONTENT := $(BUILD)/demo-content
# The embedded host's rate, so that the main download reads as on a phone's network.
DEMO_RATE    := 8

demo-content: configure
	cmake --build $(BUILD) -j$(JOBS) --target demo_content

# A first-time user on a fresh device (a new data folder each time), against the local cloud stack
# on a free loopback port: the ward round's end shows the score board, sends the results row and
# shows the statistics board; then the results table as `ward360 results` prints it.
demo: demo-content cloud-stack
	@data=$$(mktemp -d); trap 'rm -rf "$$data"' EXIT; \
	WARD360=$(BUILD)/ward360 content/demo/with-cloud-stack.sh content/demo/first-run.sh "$$data" @SETTINGS@ \
	  $(DEMO_CONTENT) $(DEMO_RATE)

# The demo in a window, for a person, on a fresh device.
window: demo-content cloud-stack
	@content/demo/with-cloud-stack.sh content/demo/window/play.sh $(BUILD) $(DEMO_CONTENT) 3600 @SETTINGS@

bench: configure demo-content cloud-stack
	cmake --build $(BUILD) -j$(JOBS) --target ward360_bench
	WARD360_BIN=$(BUILD)/ward360 WARD360_DEMO_CONTENT=$(DEMO_CONTENT) WARD360_DEMO_RATE=$(DEMO_RATE) \
	  WARD360_DEMO_SCRIPT=content/demo/first-run.jsonl content/demo/with-cloud-stack.sh \
	  sh -c 'WARD360_DEMO_SETTINGS="$$1" exec $(BUILD)/ward360_bench' sh @SETTINGS@

# Address and undefined-behaviour sanitizers over the whole test suite, built by clang with the
# fuzz targets' coverage in the same tree (build-asan/), so that `make fuzz` after it builds
# nothing again. -O1 with line tables: the suite runs three times quicker than at -O0, and the
# sanitizers' reports still name files and lines. No benchmarks.
SAN_BUILD := build-asan
SAN_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
             -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
             -DWARD360_SANITIZE=ON -DWARD360_FUZZ=ON -DWARD360_BENCH=OFF
# A tree configured for another compiler starts afresh: cmake would drop the options above with
# the cache it must delete, and build without the sanitizers.
san-configure: deps
	@grep -qs '^CMAKE_CXX_COMPILER:.*clang++-14$$' $(SAN_BUILD)/CMakeCache.txt || rm -rf $(SAN_BUILD)/CMakeCache.txt $(SAN_BUILD)/CMakeFiles
	cmake -S . -B $(SAN_BUILD) $(SAN_FLAGS)

asan: san-configure cloud-stack
	@# The demo media the main build made are kept, not made again.
	@[ ! -d $(BUILD)/demo-src/media ] || { mkdir -p $(SAN_BUILD)/demo-src && cp -rn $(BUILD)/demo-src/media $(SAN_BUILD)/demo-src/; }
	cmake --build $(SAN_BUILD) -j$(JOBS)
	@$(call CTEST,$(SAN_BUILD))

# libFuzzer over every reader of outside input (in the sanitizer tree above): each target runs
# FUZZ_SECONDS over its corpus, FUZZ_JOBS at a time, and stops by itself. A crash leaves its input
# in fuzz/crashes/ and fails; once fixed, the input is kept in fuzz/regressions/<reader>/, which
# `make test` reads again.
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= $(JOBS)
FUZZ_READERS := scene catalog package_index remote_config script settings captions http_request cloud_answer \
                sprite sound video text json

fuzz: san-configure
	cmake --build $(SAN_BUILD) -j$(JOBS) --target $(addprefix fuzz_,$(FUZZ_READERS))
	fuzz/run $(SAN_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_READERS)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) build-fuzz
