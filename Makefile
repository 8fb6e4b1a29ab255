# Thin front end to CMake: make, make test, make run, make bench.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all test run bench killtest clean sanitize packages package

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# The Debian packages of debian-packages.txt that are missing: installed as
# root, otherwise the command line to run (see tools/packages.sh).
packages:
	@sh tools/packages.sh

test: packages
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The working folder build/run: made from the distribution folder on the first
# call (a profile opening the example database), brought up to date later
# without touching the user's databases, profile or printer file; started
# through the start script.
run: packages
	@$(MAKE) --no-print-directory all
	@sh tools/runfolder.sh $(BUILD)/dist $(BUILD)/run
	cd $(BUILD)/run && KARTOTEK_PRINTER="$${KARTOTEK_PRINTER:-$(CURDIR)/$(BUILD)/run/drucker.txt}" \
	  sh -c 'if [ -x ./kartotek ]; then exec ./kartotek; else exec ./ktmain; fi'

# The Debian package px-kartothek_VERSION_ARCH.deb in $(BUILD)/ (CPack; the
# dependencies come from the programs' shared libraries).
package: packages
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/px-kartothek_*.deb

bench: all
	@if [ -x $(BUILD)/bench/kt_bench ]; then $(BUILD)/bench/kt_bench; else echo "no benchmark built"; fi

# Delete, export and unmark all on 200,001 cards, each killed at random
# instants (minutes; KT_KILLTEST=N kills a command, KT_KILL_SEED repeats a run).
killtest: all
	KT_KILLTEST=$${KT_KILLTEST:-20} $(BUILD)/tests/unit_tests \
	  --gtest_filter=Faults.KilledAtRandomInstantsAtFullCapacity

sanitize:
	cmake -S . -B build-asan -DKT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS) --target unit_tests distfolder
	build-asan/tests/unit_tests

clean:
	rm -rf $(BUILD) build-asan
