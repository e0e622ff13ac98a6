# Shared by the scripts in this folder: run as root, or through sudo when there is one.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"
    elif command -v sudo >/dev/null 2>&1; then sudo "$@"
    else echo "error: installing packages needs root or sudo: $*" >&2; return 1
    fi
}

# configure DIR ARG...: cmake -S . -B DIR ARG... with Ninja for a new tree. A tree that
# exists keeps the generator it was made with (cmake refuses to change it), so a tree
# configured by hand with another generator is used as it is.
configure() {
    local dir=$1
    shift
    if [ -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" "$@"
    else
        cmake -S . -B "$dir" -G Ninja "$@"
    fi
}

# ensure_packages PKG...: installs whichever of the Debian packages are missing.
ensure_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "== installing: ${missing[*]}"
    if [ -z "${SIVIA_APT_UPDATED:-}" ]; then
        as_root apt-get -o DPkg::Lock::Timeout=900 update -qq
        SIVIA_APT_UPDATED=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building the Linux programs needs.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libpng-dev libsdl2-dev scdoc libcairo2-dev pybind11-dev python3-dev python3-numpy)

# What sivia-render's figures need at run time: the font its text is set in.
FIGURE_PACKAGES=(fonts-dejavu-core)

# What the window needs at run time besides SDL: on Wayland, the title bar's decorations
# (libdecor's plugin) and Mesa's EGL and software OpenGL for SDL's renderer.
WINDOW_PACKAGES=(libdecor-0-plugin-1-cairo libegl-mesa0 libgl1-mesa-dri)
