# Helpers for the scripts that are run as root but build (and test) as an unprivileged user.
# Sourced, not run.

# The user who called sudo (or $OSTREVANE_USER), when that is an existing user other than
# root; else nothing.
ostrevane_invoking_user() {
    local user="${OSTREVANE_USER:-${SUDO_USER:-}}"
    if [ -n "$user" ] && [ "$user" != root ] && id -u "$user" >/dev/null 2>&1; then
        echo "$user"
    fi
}

ostrevane_home_of() {
    getent passwd "$1" | cut -d: -f6
}

# Runs a command as user $1, with that user's home and names; root's temporary, XDG and
# compiler-cache folders are not passed on, the rest of the environment is.
ostrevane_run_as() {
    local user="$1"
    shift
    local home
    home=$(ostrevane_home_of "$user")
    runuser -u "$user" -- env -u TMPDIR -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
        -u XDG_DATA_HOME -u CCACHE_DIR HOME="$home" USER="$user" LOGNAME="$user" "$@"
}

# Makes folder $2 (a build folder) exist and belong to user $1, also when an earlier run as
# root left it, or files in it, owned by root.
ostrevane_give_folder() {
    local user="$1" folder="$2"
    mkdir -p "$folder"
    if [ -n "$(find "$folder" ! -user "$user" -print -quit)" ]; then
        chown -R "$user": "$folder"
    fi
}
