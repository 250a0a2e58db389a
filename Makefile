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
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane-profile -- --no-print-directory > /dev/null
	@tools/bench/bench-instructions.sh $(BUILD_DIR)/tools/bench/corvane-profile out/bench-instructions.md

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

# The Windows build's tests under Wine, in a prefix inside $(WINDOWS_DIR); compares with the Linux build.
test-windows: build windows
	@bash tests/windows/run_under_wine.sh $(WINDOWS_DIR) $(JOBS)

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(WINDOWS_DIR)
