# Sourced by the window benchmarks: a fresh home under the given folder, so neither program reads
# the user's settings, and no session bus or Wayland display leaks in.
kv_use_private_home() {
  local root=$1
  mkdir -m 700 "$root/home" "$root/runtime"
  export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share"
  export XDG_CACHE_HOME="$root/home/.cache" XDG_RUNTIME_DIR="$root/runtime" NO_AT_BRIDGE=1
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
  # LibreCAD greets a new user with a set-up dialog before its main window; skip it.
  mkdir -p "$XDG_CONFIG_HOME/LibreCAD"
  printf '[Startup]\nFirstLoad=0\n' > "$XDG_CONFIG_HOME/LibreCAD/LibreCAD.conf"
}
