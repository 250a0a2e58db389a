BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build demo test clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

demo: build
	@echo "VST3:       $(BUILD_DIR)/Corvane_artefacts/Release/VST3/Corvane.vst3"
	@echo "Standalone: $(BUILD_DIR)/Corvane_artefacts/Release/Standalone/Corvane"

# Speed, scaling and memory of the processor and the editor: one table on standard output,
# every figure in out/bench.json.
.PHONY: bench
bench: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target corvane-bench
	@$(BUILD_DIR)/tools/bench/corvane-bench --json=out/bench.json

test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

clean:
	@rm -rf $(BUILD_DIR)
