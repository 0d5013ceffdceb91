# Shared by the build scripts: the Debian packages the project needs and a quiet installer.
# Sourced, not run.

# What building the libraries and programs needs.
KV_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config ccache zlib1g-dev fonts-nanum fonts-osifont
                   libgtk-3-dev libcairo2-dev libpango1.0-dev libharfbuzz-dev libfreetype-dev
                   libfontconfig-dev)
# The notice feed and the update check fetch over HTTPS with libcurl.
KV_BUILD_PACKAGES+=(libcurl4-openssl-dev)
# Programs link with lld where it is installed (KV_FAST_LINKER in cmake/KvBuild.cmake): linking the
# sanitized test programs with the default linker takes much of a test build's time.
KV_BUILD_PACKAGES+=(lld)
# What the test suites need on top: only what a test runs or links. Benchmark-only peers are in
# scripts/bench.sh.
# The folder layering check runs under python3. PDF output is checked with qpdf and poppler; the
# sealed store's cipher is checked against OpenSSL's, and the selection tests and OFFSET against
# GEOS; SVG flattening and <use> expansion are rendered with librsvg's rsvg-convert for comparison.
# The screen text tests need a system font (DejaVu) present that the program must never use.
# The print jobs run on a CUPS scheduler of the tests' own with file-backed PDF queues (the
# cupsfilters PPDs and pdftopdf come with cups-filters; lpadmin and lpoptions with cups-client).
KV_TEST_PACKAGES=(python3 libgtest-dev libgmock-dev qpdf poppler-utils librsvg2-bin libssl-dev
                  libgeos-dev fonts-dejavu-core cups-daemon cups-client cups-filters)

kv_package_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Installs the packages that are missing; runs apt-get update only when something is.
kv_install_missing() {
  local missing=()
  local package
  for package in "$@"; do
    kv_package_installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# The 3DM bridge (exchange/threedm/bridge) runs on Node.js over the npm packages its
# package-lock.json pins; `npm ci` installs exactly those whenever the lock file changed.
# Node.js 20 comes with the machine; Debian's packages stand in only where it is missing.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || KV_BUILD_PACKAGES+=(nodejs npm)

# The MCP tests check the server's JSON text with the MCP TypeScript SDK and ajv, pinned by
# tests/mcp/peer/package-lock.json; the DWG bridge (dwg/bridge) is installed the same way.
kv_install_node_packages() {
  local folder
  for folder in exchange/threedm/bridge tests/mcp/peer dwg/bridge tests/dwg/second_reader; do
    local stamp="$folder/node_modules/.package-lock.json"
    if [ ! -f "$stamp" ] || [ "$folder/package-lock.json" -nt "$stamp" ]; then
      (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
    fi
  done
}

kv_jobs() {
  nproc 2>/dev/null || echo 2
}

# Configures and builds one build tree: kv_build <folder> <cmake options...>
kv_build() {
  local folder="$1"
  shift
  local launcher=()
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  cmake -S . -B "$folder" -G Ninja "${launcher[@]}" "$@"
  cmake --build "$folder" -j "$(kv_jobs)"
}

# The DXF tests and the console session's tests write and check drawings with ezdxf.
KV_TEST_PACKAGES+=(python3-ezdxf)
# The fidelity check draws its reference pictures with ezdxf's matplotlib back end and compares
# pictures with numpy.
KV_TEST_PACKAGES+=(python3-matplotlib python3-numpy)

# The desktop window test runs the program on its own Xvfb server, closes it through Xlib and
# checks a screenshot (xwd, ImageMagick); the window host test types through XTEST.
KV_TEST_PACKAGES+=(xvfb x11-apps x11-utils xdotool imagemagick libx11-dev libxtst-dev)
# The file manager's bus call is tested against a private session bus.
KV_TEST_PACKAGES+=(dbus-daemon)
# The HTTPS client is tested against a loopback server whose certificates openssl makes.
KV_TEST_PACKAGES+=(openssl)

# Image files shown in drawings are decoded with gdk-pixbuf.
KV_BUILD_PACKAGES+=(libgdk-pixbuf-2.0-dev)
# Printing goes to the CUPS spooler.
KV_BUILD_PACKAGES+=(libcups2-dev)
# The report page opens in the desktop's browser through GIO.
KV_BUILD_PACKAGES+=(libglib2.0-dev)
# The PDF/AI artwork import runs our tools/pdf_ai_import.py under the system Python with pypdf.
KV_BUILD_PACKAGES+=(python3 python3-pypdf)
