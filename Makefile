# Thin front end to CMake: make, make test, make run, make bench.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all test run bench clean sanitize

all: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# A fresh working copy of the distribution folder, started through the start
# script on the example database (a profile naming it, as after a first run).
run: all
	rm -rf $(BUILD)/run && cp -a $(BUILD)/dist $(BUILD)/run
	printf 'PX-KARTEI 1.0   Profildatei\r\n.WORKFILE:KARTOTEK.KTD\r\n.KARTE   :0\r\n.MENUFORE:0\r\n.MENUBACK:3\r\n.MSGWFORE:15\r\n.MSGWBACK:3\r\n.HELPFORE:15\r\n.HELPBACK:3\r\n.TITFORE :0\r\n.TITBACK :3\r\n.SCHATTEN:1\r\n' > $(BUILD)/run/Kartotek.PRO
	cd $(BUILD)/run && KARTOTEK_PRINTER="$${KARTOTEK_PRINTER:-$(CURDIR)/$(BUILD)/run/drucker.txt}" \
	  sh -c 'if [ -x ./kartotek ]; then exec ./kartotek; else exec ./ktmain; fi'

bench: all
	@if [ -x $(BUILD)/bench/kt_bench ]; then $(BUILD)/bench/kt_bench; else echo "no benchmark built"; fi

sanitize:
	cmake -S . -B build-asan -DKT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-asan -j $(JOBS) --target unit_tests distfolder
	build-asan/tests/unit_tests

clean:
	rm -rf $(BUILD) build-asan
