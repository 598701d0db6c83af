# What scripts/install.sh and scripts/uninstall.sh both need to know of an
# installation from BUILD_DIR under PREFIX and DESTDIR. Sourced, not run.

# installation_files BUILD_DIR PREFIX: the files it holds, one a line,
# without DESTDIR. The build directory's install_manifest.txt is that of
# its last installation of any kind (`make package` and the tests install
# under other prefixes and rewrite it), so cmake installs into a scratch
# directory to write the manifest of this PREFIX.
installation_files() {
    local build=$1 prefix=$2 scratch
    scratch=$(mktemp -d)
    DESTDIR=$scratch cmake --install "$build" --prefix "$prefix" >/dev/null || {
        rm -rf "$scratch"
        return 1
    }
    rm -rf "$scratch"
    grep -v '^$' "$build/install_manifest.txt"
}

# installation_record BUILD_DIR DESTDIR PREFIX: the file in the build
# directory that lists the directories the installation made, one for each
# DESTDIR and PREFIX, so that uninstalling removes those and no others.
installation_record() {
    local key
    key=$(printf '%s\n%s\n' "$2" "$3" | sha256sum | cut -c1-16)
    echo "$1/installed-directories/$key"
}

# installation_path PATH: PATH made absolute without following links (a
# trailing slash or a relative DESTDIR names the same installation).
installation_path() {
    [[ -z $1 ]] || realpath -ms -- "$1"
}
