# Sourced by the build scripts: what every configure of ours shares.

# cmake_common_args <build dir>: fills the array common_args with the generator (Ninja for a new
# build folder; a folder configured before keeps its own, also through --fresh) and the compiler
# cache when it is on PATH.
cmake_common_args() {
    common_args=()
    local generator=""
    if [ -f "$1/CMakeCache.txt" ]; then
        generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$1/CMakeCache.txt")
    elif command -v ninja >/dev/null 2>&1; then
        generator=Ninja
    fi
    if [ -n "$generator" ]; then
        common_args+=(-G "$generator")
    fi
    if command -v ccache >/dev/null 2>&1; then
        common_args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
}
