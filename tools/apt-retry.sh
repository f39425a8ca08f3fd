# Sourced by the stage scripts that install or fetch Debian packages:
# apt-get through sudo when not root, retried while another apt-get holds
# the lock.
SUDO=()
if [[ $(id -u) -ne 0 ]]; then
    SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

apt() {
    local attempt
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        "${SUDO[@]}" apt-get -o DPkg::Lock::Timeout=60 "$@" && return 0
        sleep 10
    done
    return 1
}
