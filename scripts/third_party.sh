#!/usr/bin/env bash
# Fetches the Debian source packages listed in third_party/sources.lock into
# build/third_party/src, once: `apt-get source` from the mirror this machine's
# apt already uses, through an apt configuration of our own under
# build/third_party/apt (the machine's apt sources stay untouched), every file
# checked against the SHA-256 value in the lock before it is unpacked. A
# package locked as `upstream` is taken as its .dsc and upstream tarball
# alone, unpacked without Debian's changes (for one whose Debian part the
# mirror does not serve).
set -euo pipefail
cd "$(dirname "$0")/.."

lock=third_party/sources.lock
top=build/third_party
apt_dir=$top/apt
downloads=$top/downloads
src=$top/src
mkdir -p "$src"

# The unpacked folder of one package: its name and upstream version.
unpacked_dir() { local v=${2#*:}; echo "$src/$1-${v%-*}"; }

wanted=()
upstream=()
while read -r kind name version; do
  case "$kind" in
    source | upstream) ;;
    *) continue ;;
  esac
  [ -f "$(unpacked_dir "$name" "$version")/.salvane-unpacked" ] && continue
  wanted+=("$name=$version")
  if [ "$kind" = upstream ]; then upstream+=("$name=$version"); fi
done <"$lock"
[ ${#wanted[@]} -eq 0 ] && exit 0

# deb-src entries with the URIs and release suite of the machine's own enabled
# Debian entries, so that no host name is written into the project.
mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/cache/archives/partial"
python3 - "$apt_dir/parts/salvane-src.sources" <<'PY'
import glob, os, re, sys
codename = ""
for line in open("/etc/os-release", encoding="utf-8"):
    if line.startswith("VERSION_CODENAME="):
        codename = line.split("=", 1)[1].strip().strip('"')
entries = []  # (uris, signed_by)
def keep(uris, suites, components, signed_by):
    if codename in suites and "main" in components:
        entries.append((uris, signed_by))
for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    for para in re.split(r"\n\s*\n", open(path, encoding="utf-8").read()):
        fields, key = {}, None
        for line in para.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and key:
                fields[key] += " " + line.strip()
                continue
            key, _, value = line.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()
        if fields.get("enabled", "yes").lower() == "no":
            continue
        if "deb" not in fields.get("types", "").split():
            continue
        keep(fields.get("uris", "").split(), fields.get("suites", "").split(),
             fields.get("components", "").split(), fields.get("signed-by", ""))
for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    if not os.path.exists(path):
        continue
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        m = re.match(r"deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(\S+)\s+(.*)", line)
        if not m:
            continue
        opts = m.group(1) or ""
        signed = re.search(r"signed-by=(\S+?)\s*(\]|$)", opts)
        keep([m.group(2)], [m.group(3)], m.group(4).split(), signed.group(1) if signed else "")
if not entries:
    sys.exit("Aucune source Debian « main » pour « %s » dans la configuration d'apt de cette machine." % codename)
with open(sys.argv[1], "w", encoding="utf-8") as out:
    for uris, signed_by in entries:
        out.write("Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n" % (" ".join(uris), codename))
        if signed_by:
            out.write("Signed-By: %s\n" % signed_by)
        out.write("\n")
PY

apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$PWD/$apt_dir/parts"
  -o "Dir::State::Lists=$PWD/$apt_dir/lists"
  -o "Dir::Cache=$PWD/$apt_dir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=root"
)
echo "Sources Debian : ${wanted[*]}"
apt-get "${apt_options[@]}" -qq update
mkdir -p "$downloads"
is_upstream() { local u; for u in "${upstream[@]}"; do [ "$u" = "$1" ] && return 0; done; return 1; }
whole=()
for item in "${wanted[@]}"; do is_upstream "$item" || whole+=("$item"); done
if [ ${#whole[@]} -gt 0 ]; then
  (cd "$downloads" && apt-get "${apt_options[@]}" -qq source --download-only "${whole[@]}" >/dev/null)
fi
if [ ${#upstream[@]} -gt 0 ]; then
  (cd "$downloads" &&
    apt-get "${apt_options[@]}" -qq source --download-only --dsc-only "${upstream[@]}" >/dev/null &&
    apt-get "${apt_options[@]}" -qq source --download-only --tar-only "${upstream[@]}" >/dev/null)
fi

# Only the files of the wanted packages, each against its committed checksum.
for item in "${wanted[@]}"; do
  name=${item%%=*}
  version=${item#*=}
  dsc="${name}_${version#*:}.dsc"
  files=("$dsc")
  while read -r _ _ file; do
    # an upstream package: its upstream tarball, not Debian's part
    if is_upstream "$item" && [[ "$file" != *.orig.tar.* ]]; then continue; fi
    files+=("$file")
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$downloads/$dsc")
  for file in "${files[@]}"; do
    expected=$(awk -v f="$file" '$2 == f { print $1 }' "$lock")
    if [ -z "$expected" ]; then
      echo "Aucune empreinte SHA-256 pour $file dans $lock" >&2
      exit 1
    fi
    actual=$(sha256sum "$downloads/$file" | cut -d' ' -f1)
    if [ "$actual" != "$expected" ]; then
      echo "Empreinte SHA-256 inattendue pour $file : $actual au lieu de $expected" >&2
      rm -f "$downloads/$file"
      exit 1
    fi
  done
  dir=$(unpacked_dir "$name" "$version")
  rm -rf "$dir"
  if is_upstream "$item"; then
    mkdir -p "$dir"
    tar -xf "$downloads/${files[1]}" -C "$dir" --strip-components=1
  else
    dpkg-source --no-check -x "$downloads/$dsc" "$dir" >/dev/null
  fi
  touch "$dir/.salvane-unpacked"
done
