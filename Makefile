BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ASAN_DIR ?= build-asan
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
WINDOWS_DIR ?= build-windows
# Seconds each fuzz harness runs for in `make fuzz`.
FUZZ_SECONDS ?= 60
SANITIZER_FLAGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/sanitizers/tsan.supp
# make install: where, and under which root (for staging).
PREFIX ?= /usr/local
DESTDIR ?=
# Packages, installers and the source tarball go here.
OUT_DIR ?= out
DEB_DIR ?= build-deb
VERSION := $(shell head -n 1 VERSION)
# One user's install (PREFIX=$$HOME/.local) puts the plug-ins where hosts look for that user's.
ifeq ($(abspath $(PREFIX)),$(abspath $(HOME)/.local))
PLUGIN_DIRS = -DCORVANE_VST3_DIR=$(HOME)/.vst3 -DCORVANE_LV2_DIR=$(HOME)/.lv2 -DCORVANE_CLAP_DIR=$(HOME)/.clap
else
PLUGIN_DIRS = -DCORVANE_VST3_DIR=lib/vst3 -DCORVANE_LV2_DIR=lib/lv2 -DCORVANE_CLAP_DIR=lib/clap
endif
FUZZERS = FuzzState:state FuzzPresetFile:preset-file FuzzParameterText:parameter-text FuzzRenderArguments:render-arguments FuzzAudioInput:audio-input

.PHONY: all setup configure build demo test test-asan test-tsan fuzz soak windows test-windows clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Renders a generated vocal phrase through "Brackwell" and says where everything is.
demo: build
	@cmake --build $(BUILD_DIR) --target corvane-demo -- --no-print-directory
	@echo "Rendered:   $(BUILD_DIR)/out/voice.wav -> $(BUILD_DIR)/out/voice-brackwell.wav"
	@echo "VST3:       $(BUILD_DIR)/Corvane_artefacts/Release/VST3/Corvane.vst3"
	@echo "LV2:        $(BUILD_DIR)/Corvane_artefacts/Release/LV2/Corvane.lv2"
	@echo "Standalone: $(BUILD_DIR)/Corvane_artefacts/Release/Standalone/Corvane"
	@echo "Renderer:   $(BUILD_DIR)/tools/corvane-render"

# Speed, scaling and memory of the processor and the editor: one table on standard output,
# every figure in out/bench.json.
.PHONY: bench
bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane-bench Corvane_Standalone
	@$(BUILD_DIR)/tools/bench/corvane-bench --json=out/bench.json
	@bash tools/bench/idle_cpu.sh $(BUILD_DIR)/Corvane_artefacts/Release/Standalone/Corvane 10 out/idle-cpu.json

# The processor's instruction counts under callgrind, against the targets: verdicts that do not
# move with the machine's load. The table also goes to out/bench-instructions.md.
.PHONY: bench-instructions
bench-instructions: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane-profile Corvane_LV2 corvane-lv2-description -- --no-print-directory > /dev/null
	@tools/bench/bench-instructions.sh $(BUILD_DIR)/tools/bench/corvane-profile out/bench-instructions.md \
		$(BUILD_DIR)/Corvane_artefacts/Release/LV2

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The whole unit suite under AddressSanitizer and UndefinedBehaviorSanitizer, in $(JOBS) shards.
test-asan: setup
	@cmake -S . -B $(ASAN_DIR) $(SANITIZER_FLAGS) -DCORVANE_SANITIZE=address $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS) --target CorvaneTests
	@status=0; pids=""; \
	for i in $$(seq 0 $$(($(JOBS) - 1))); do \
		GTEST_TOTAL_SHARDS=$(JOBS) GTEST_SHARD_INDEX=$$i $(ASAN_ENV) $(ASAN_DIR)/tests/CorvaneTests \
			> $(ASAN_DIR)/shard-$$i.log 2>&1 & pids="$$pids $$!"; \
	done; \
	i=0; for pid in $$pids; do \
		if wait $$pid; then tail -n 3 $(ASAN_DIR)/shard-$$i.log; else status=1; cat $(ASAN_DIR)/shard-$$i.log; fi; \
		i=$$((i + 1)); \
	done; \
	exit $$status

# The concurrency tests under ThreadSanitizer.
test-tsan: setup
	@cmake -S . -B $(TSAN_DIR) $(SANITIZER_FLAGS) -DCORVANE_SANITIZE=thread $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS) --target CorvaneConcurrencyTests
	@$(TSAN_ENV) setarch $$(uname -m) -R $(TSAN_DIR)/tests/CorvaneConcurrencyTests

# Each libFuzzer harness for FUZZ_SECONDS, starting from its seeds under tests/fuzz/corpus.
# Every harness runs its full time whatever the others find, and keeps going past its own
# findings; new inputs collect in $(FUZZ_DIR)/corpus, this run's crash, timeout and memory
# inputs in $(FUZZ_DIR)/crashes. Fails at the end when any harness found something. Each
# harness gets a temporary folder of its own (its processes' scratch homes, libFuzzer's fork
# folders), removed when it ends, so nothing is left in $$TMPDIR even by a crashed process.
fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_FUZZ=ON $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target corvane-fuzzers
	@rm -rf $(FUZZ_DIR)/crashes && mkdir -p $(FUZZ_DIR)/crashes
	@failed=""; for pair in $(FUZZERS); do \
		harness=$${pair%%:*}; corpus=$${pair#*:}; \
		mkdir -p $(FUZZ_DIR)/corpus/$$corpus; \
		scratch=$(abspath $(FUZZ_DIR))/tmp/$$corpus; rm -rf $$scratch; mkdir -p $$scratch; \
		echo "== $$harness ($(FUZZ_SECONDS) s)"; \
		TMPDIR=$$scratch ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
			$(FUZZ_DIR)/$$harness -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
			-max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 \
			-print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/crashes/$$corpus- \
			$(FUZZ_DIR)/corpus/$$corpus tests/fuzz/corpus/$$corpus > $(FUZZ_DIR)/$$harness.log 2>&1 \
			|| failed="$$failed $$harness"; \
		rm -rf $$scratch; \
		grep -E '^#[0-9]+' $(FUZZ_DIR)/$$harness.log | tail -n 1; \
		found=$$(ls $(FUZZ_DIR)/crashes | grep -c "^$$corpus-"); \
		if [ "$$found" -gt 0 ]; then failed="$$failed $$harness"; echo "   $$found finding(s): see $(FUZZ_DIR)/$$harness.log"; fi; \
	done; \
	if [ -n "$$failed" ]; then \
		echo "Findings in:$$failed"; ls -1 $(FUZZ_DIR)/crashes; exit 1; \
	fi; \
	echo "No findings."

# The long soak: the whole matrix of settings, rates, block sizes and layouts.
soak: build
	@cd $(BUILD_DIR) && CORVANE_SOAK=1 ctest --output-on-failure -j $(JOBS) -R '^(AllSettings/)?Soak\.'

# The Windows x86-64 deliverables, cross-built with MinGW-w64 into $(WINDOWS_DIR).
windows:
	@bash scripts/setup.sh --windows
	@bash cmake/windows-deps.sh $(WINDOWS_DIR)/deps
	@cmake -S . -B $(WINDOWS_DIR) -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/MinGW-w64-x86_64.cmake \
		-DCORVANE_LINUX_BUILD_DIR=$(CURDIR)/$(BUILD_DIR) $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(WINDOWS_DIR) -j $(JOBS)
	@echo "VST3:       $(WINDOWS_DIR)/Corvane_artefacts/Release/VST3/Corvane.vst3"
	@echo "Standalone: $(WINDOWS_DIR)/Corvane_artefacts/Release/Standalone/Corvane.exe"
	@echo "Renderer:   $(WINDOWS_DIR)/tools/corvane-render.exe"

# Corvane-<version>-win64-setup.exe (NSIS) and the portable Corvane-<version>-win64.zip in $(OUT_DIR).
.PHONY: windows-installer
windows-installer: windows
	@bash scripts/make-windows-installer.sh $(WINDOWS_DIR) $(OUT_DIR) | sed 's/^/Installer:  /;2s/Installer: /Portable:  /'

# The Windows build's tests under Wine, in a prefix inside $(WINDOWS_DIR); compares with the Linux
# build, and installs, runs and uninstalls the installer.
test-windows: build windows-installer
	@bash tests/windows/run_under_wine.sh $(WINDOWS_DIR) $(JOBS)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(WINDOWS_DIR) $(DEB_DIR) $(DEB_DIR)-a $(DEB_DIR)-b

# The plug-ins, programs, man pages, menu entry, icons and metainfo under PREFIX (within DESTDIR).
.PHONY: install install-user uninstall
install: configure
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX=$(abspath $(PREFIX)) $(PLUGIN_DIRS) > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane-deliverables
	@DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR)

# For one user, no root needed: programs in ~/.local/bin, plug-ins in ~/.vst3 and ~/.lv2.
install-user:
	@$(MAKE) --no-print-directory install PREFIX=$(HOME)/.local

# Removes what the last install wrote, and the folders it made.
uninstall:
	@DESTDIR=$(DESTDIR) cmake -DMANIFEST=$(CURDIR)/$(BUILD_DIR)/install_manifest.txt -DCREATED=$(CURDIR)/$(BUILD_DIR)/install_dirs.txt \
		-P cmake/Uninstall.cmake

# corvane_<version>_<arch>.deb in $(OUT_DIR), built in $(DEB_DIR) from the install rules and
# checked with lintian; reproducible (SOURCE_DATE_EPOCH defaults to the last commit's time).
.PHONY: deb deb-reproducible test-package
DEB = $(OUT_DIR)/corvane_$(VERSION)_$(shell dpkg --print-architecture 2> /dev/null).deb
deb:
	@bash scripts/setup.sh --package
	@bash scripts/make-deb.sh $(DEB_DIR) $(OUT_DIR) $(JOBS) > /dev/null
	@out=$$(lintian --fail-on error,warning -I $(DEB) 2>&1); rc=$$?; \
		printf '%s\n' "$$out" | grep -v '^running with root' || true; exit $$rc
	@echo "Package:    $(DEB)"

# Builds the package twice, in two build folders of their own and the second without the
# compiler cache, and compares the two files byte for byte.
deb-reproducible:
	@bash scripts/setup.sh --package
	@rm -rf $(DEB_DIR)-a $(DEB_DIR)-b
	@bash scripts/make-deb.sh $(DEB_DIR)-a $(OUT_DIR)/a $(JOBS) > /dev/null
	@CCACHE_DISABLE=1 bash scripts/make-deb.sh $(DEB_DIR)-b $(OUT_DIR)/b $(JOBS) > /dev/null
	@sha256sum $(OUT_DIR)/a/*.deb $(OUT_DIR)/b/*.deb
	@cmp $(OUT_DIR)/a/$(notdir $(DEB)) $(OUT_DIR)/b/$(notdir $(DEB)) && echo "The two builds are byte-identical."

# The package installed with apt in a clean Debian 12 root, checked there and purged (needs root).
test-package: deb
	@cmake --build $(DEB_DIR) --target corvane-voice -- --no-print-directory > /dev/null
	@$(DEB_DIR)/tools/corvane-voice $(DEB_DIR)/phrase.wav --seconds 4 > /dev/null
	@bash scripts/test-package.sh $(DEB) $(DEB_DIR)/phrase.wav

# corvane-<version>.tar.xz in $(OUT_DIR): the committed tree (uncommitted changes are not in it).
.PHONY: dist
dist:
	@mkdir -p $(OUT_DIR)
	@git diff --quiet HEAD || echo "Note: uncommitted changes are not in the tarball."
	@git archive --format=tar --prefix=corvane-$(VERSION)/ HEAD | xz -9 -T1 > $(OUT_DIR)/corvane-$(VERSION).tar.xz
	@echo "Source:     $(OUT_DIR)/corvane-$(VERSION).tar.xz"

.PHONY: help
help:
	@echo "Building and trying it:"
	@echo "  make build            set up (Debian packages), configure and build into $(BUILD_DIR)/"
	@echo "  make all              the same as make build (what a plain make does)"
	@echo "  make setup            install the Debian packages the build and tests need (only what is missing)"
	@echo "  make configure        set up and configure $(BUILD_DIR)/ (Release)"
	@echo "  make demo             build, render a generated phrase through \"Brackwell\", say where everything is"
	@echo "Tests:"
	@echo "  make test             the whole test suite through CTest"
	@echo "  make test-asan        the unit suite under AddressSanitizer and UBSan, in JOBS shards"
	@echo "  make test-tsan        the concurrency tests under ThreadSanitizer"
	@echo "  make fuzz             each libFuzzer harness for FUZZ_SECONDS (default 60)"
	@echo "  make soak             the long soak over settings, rates, block sizes and layouts"
	@echo "  make bench            benchmarks and the standalone's idle CPU (out/bench.json, out/idle-cpu.json)"
	@echo "  make bench-instructions  instruction counts under callgrind against the targets"
	@echo "Installing and packaging (files in $(OUT_DIR)/):"
	@echo "  make install          install under PREFIX (default /usr/local; DESTDIR for staging)"
	@echo "  make install-user     install for this user: ~/.local/bin, plug-ins in ~/.vst3 and ~/.lv2"
	@echo "  make uninstall        remove what the last install wrote (same DESTDIR)"
	@echo "  make deb              corvane_$(VERSION)_amd64.deb, checked with lintian"
	@echo "  make deb-reproducible build the package twice and compare the two files"
	@echo "  make test-package     install the package in a clean Debian 12 root, check it, purge it (root)"
	@echo "  make dist             the source tarball corvane-$(VERSION).tar.xz of the committed tree"
	@echo "Windows (cross-built with MinGW-w64, tested under Wine):"
	@echo "  make windows          Corvane.vst3, Corvane.exe, corvane-render.exe in $(WINDOWS_DIR)/"
	@echo "  make windows-installer  Corvane-$(VERSION)-win64-setup.exe and the portable Corvane-$(VERSION)-win64.zip"
	@echo "  make test-windows     the Windows tests under Wine, the installer's included"
	@echo "Other:"
	@echo "  make clean            remove every build folder"
	@echo "  make help             this list"
	@echo "Variables: JOBS (parallel jobs), PREFIX, DESTDIR, BUILD_DIR, OUT_DIR, CMAKE_FLAGS."
