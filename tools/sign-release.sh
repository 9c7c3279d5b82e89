#!/usr/bin/env bash
# Signs the Windows release, as a step of its own after the reproducible build and cpack:
#   tools/sign-release.sh --pkcs12 KEY --password-file FILE [--timestamp URL]
#                         [--authorities PEM] ZIP
# ZIP is the Corvane-<version>-win32.zip that cpack --preset win32 made. Beside it, the script
# writes Corvane-<version>-win32-signed.zip and its .sha256 (as sha256sum -c reads it): the same
# entries, with an Authenticode signature (SHA-256, by osslsigncode) on every module in it,
# Corvane.dll, kova_string.dll and kova-host.exe. The zip is written the way the release's zips
# are (release/normalise_zip.py), with the unsigned zip's time on its entries. The unsigned zip
# is left as it is.
#
# KEY is the maintainer's code-signing certificate with its private key, in PKCS#12 (.p12 or
# .pfx); FILE holds the password and nothing else (a newline at its end is not part of it). Both
# must be regular files that their owner alone can read (mode 600 or 400): the script refuses
# either otherwise. The password is never
# on a command line nor printed: osslsigncode reads it from FILE (-readpass). The key is only
# read, never copied.
#
# Without --timestamp the signatures are valid only until the certificate expires. With it,
# the RFC 3161 server at URL countersigns the time of signing (osslsigncode -ts), and the
# signatures stay valid after the certificate has expired; that needs the network.
#
# Every failure leaves nothing behind: the work is done in a temporary folder beside ZIP, and the
# signed zip and its checksum are moved into place at the end, once the signed zip has passed the
# check below, with the certificate of KEY as the signer's. That check trusts the certificates of
# the issuing authority that KEY carries and the system's; a KEY without them (a PKCS#12 file
# exported without its certification path) names them with --authorities PEM, the authority's
# certificates in PEM form, which are only read.
#
#   tools/sign-release.sh --check-signed SIGNED-ZIP UNSIGNED-ZIP [--certificate PEM]
# Checks that SIGNED-ZIP is UNSIGNED-ZIP with signatures added: the same entries, every other
# file the same bytes, and every module signed, its signature verified (osslsigncode verify: the
# signature is intact, the module's digest is the one signed, and the signer's certificate is
# valid and comes from a trusted authority), and, its signature removed (osslsigncode
# remove-signature), the unsigned module's bytes except the PE checksum field (4 bytes at offset
# 64 of the optional header). The release's modules end with their last section, whose size is
# a multiple of the file alignment (512 bytes), so signing appends no zero bytes to align the
# certificate table to 8 bytes, which removing the signature would keep. Trusted are the system's
# certificate authorities (/etc/ssl/certs/ca-certificates.crt); with --certificate, PEM is the
# signer's certificate, and every module must be signed by that one: PEM may carry, after it,
# the certificates of the authority that issued it, which are then trusted too (a self-signed
# certificate is its own authority). Revocation is not checked: nothing is fetched.
# Nothing is unpacked before the two zips' lists of entries agree (Python's zipfile reads them):
# the same entries, each named plainly (letters, digits and . _ + - in each part, none starting
# with a dot), every other file of the same size, and every module at most 64 KiB larger, the
# room of a signature with its certificates and timestamp; the unsigned zip holds at most 1000
# entries and 512 MiB. A zip otherwise is refused unpacked, so none can fill the disk.
#
# Exit code 0 on success, 1 when signing or a check fails, 2 on wrong usage.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# usage [EXIT-CODE]: the text above, on standard error unless asked for.
usage() {
    local text
    text=$(sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//')
    if [ "${1:-2}" = 0 ]; then
        echo "$text"
    else
        echo "$text" >&2
    fi
    exit "${1:-2}"
}
fail() {
    echo "sign-release: $*" >&2
    exit 1
}

work=""
cleanup() { [ -z "$work" ] || rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

need_tools() {
    local tool
    for tool in osslsigncode openssl python3; do
        command -v "$tool" >/dev/null 2>&1 ||
            fail "$tool is not installed (tools/setup.sh win32 installs it)"
    done
}

# A file of secrets: a regular file, readable, with nothing in it for the group or others.
check_secret() {
    local what=$1 file=$2 mode
    [ -e "$file" ] || fail "the $what $file does not exist"
    [ -f "$file" ] || fail "the $what $file is not a regular file"
    [ -r "$file" ] || fail "the $what $file cannot be read"
    mode=$(stat -L -c %a "$file")
    if ((8#$mode & 8#077)); then
        fail "the $what $file has mode $mode: the group or others may read it;" \
            "make it its owner's alone (chmod 600 $file)"
    fi
    [ -s "$file" ] || fail "the $what $file is empty"
}

unpack() {
    mkdir -p "$2"
    python3 -m zipfile -e "$1" "$2" || fail "cannot unpack $1"
}

# What a folder holds, one line per file or folder: its kind (f or d) and its path.
listing() { (cd "$1" && find . -mindepth 1 -printf '%y %P\n' | LC_ALL=C sort); }

is_module() {
    case "${1,,}" in
    *.dll | *.exe) return 0 ;;
    *) return 1 ;;
    esac
}

# The system's certificate authorities, which osslsigncode verify trusts by default.
system_authorities=/etc/ssl/certs/ca-certificates.crt
# The options of osslsigncode verify: the authorities trusted, and the signer's certificate that
# each signature must name (trust_signer).
verify_options=()

# trust_signer PEM WHAT: each signature must be by the first certificate in PEM, which with the
# others in PEM and the system's authorities is trusted. WHAT names PEM in messages.
trust_signer() {
    local pem=$1 what=$2 leaf
    openssl x509 -in "$pem" -outform DER -out "$work/signer.der" </dev/null 2>"$work/trust.log" ||
        fail "$what holds no certificate in PEM form: $(head -n 1 "$work/trust.log")"
    leaf=$(sha256sum <"$work/signer.der")
    cat "$pem" >"$work/trusted.pem"
    [ ! -f "$system_authorities" ] || cat "$system_authorities" >>"$work/trusted.pem"
    verify_options=(-CAfile "$work/trusted.pem" -require-leaf-hash "sha256:${leaf%% *}")
}

# What osslsigncode verify said is wrong, in one line: OpenSSL's last error (the outermost, such
# as "signature failure") and osslsigncode's own findings.
verify_reasons() {
    awk -F: '
        function note(reason) {
            if (!(reason in seen)) { seen[reason]; list = list (list ? "; " : "") reason }
        }
        /:error:/ && NF >= 6 { openssl = $6; next }
        /Leaf hash match: failed/ { note("the signer is not the certificate given") }
        /MISMATCH/ { note("the module is not what was signed (its digest differs)") }
        /No signature found|Unable to extract/ { note($0) }
        /^[[:space:]]*Error: / { sub(/^[[:space:]]*Error: /, ""); note($0) }
        END {
            if (openssl != "") list = openssl (list ? "; " list : "")
            print (list != "" ? list : "osslsigncode verify failed")
        }' "$1"
}

# check_module UNSIGNED SIGNED NAME: prints what is wrong, nothing when SIGNED is UNSIGNED signed.
check_module() {
    local unsigned=$1 signed=$2 name=$3 removed=$work/check/removed
    rm -f "$removed"
    if ! osslsigncode remove-signature -in "$signed" -out "$removed" >"$work/check/log" 2>&1; then
        echo "$name carries no signature"
        return
    fi
    local pe size removed_size field outside
    pe=$(od -An -t u4 -j 60 -N 4 "$unsigned" | tr -d ' ')
    if [ -z "$pe" ] || [ "$(od -An -t x1 -j "$pe" -N 4 "$unsigned" | tr -d ' ')" != 50450000 ]; then
        echo "$name in the unsigned zip is not a PE module"
        return
    fi
    size=$(stat -c %s "$unsigned")
    removed_size=$(stat -c %s "$removed")
    if [ "$removed_size" != "$size" ]; then
        echo "$name without its signature is $removed_size bytes, the unsigned one $size"
        return
    fi
    # cmp -l counts bytes from 1; the checksum is at offset 64 of the optional header, which
    # follows the 4-byte signature and the 20-byte file header.
    field=$((pe + 24 + 64 + 1))
    outside=$({ cmp -l "$unsigned" "$removed" || true; } |
        awk -v from="$field" -v to="$((field + 3))" '$1 < from || $1 > to { print $1 - 1; exit }')
    if [ -n "$outside" ]; then
        printf '%s without its signature differs from the unsigned one at byte 0x%x\n' \
            "$name" "$outside"
        return
    fi
    # No CRL is fetched: -ignore-cdp.
    if ! osslsigncode verify "${verify_options[@]}" -ignore-cdp -in "$signed" \
        >"$work/check/verify.log" 2>&1 </dev/null; then
        echo "$name: its signature does not verify: $(verify_reasons "$work/check/verify.log")"
    fi
}

# compare_entries SIGNED-ZIP UNSIGNED-ZIP: prints why the two zips' entries do not agree, from
# their central directories alone, and fails then. Python's zipfile writes no more of an entry
# than its declared size, which these bounds hold.
compare_entries() {
    python3 - "$@" <<'EOF'
import re, sys, zipfile
PLAIN = re.compile(r"[A-Za-z0-9_+-][A-Za-z0-9._+-]*(/[A-Za-z0-9_+-][A-Za-z0-9._+-]*)*/?")
SIGNATURE_ROOM, MOST_ENTRIES, MOST_BYTES = 64 << 10, 1000, 512 << 20
problems = []
entries = []
for path in sys.argv[1:3]:
    try:
        with zipfile.ZipFile(path) as archive:
            infos = archive.infolist()
    except (OSError, zipfile.BadZipFile) as error:
        sys.exit("cannot read %s: %s" % (path, error))
    sizes = {}
    for info in infos:
        if not PLAIN.fullmatch(info.filename):
            problems.append("%s names an entry %a, not plainly" % (path, info.filename))
        elif info.filename in sizes:
            problems.append("%s holds %s twice" % (path, info.filename))
        sizes[info.filename] = info.file_size
    entries.append(sizes)
signed, unsigned = entries
if len(unsigned) > MOST_ENTRIES or sum(unsigned.values()) > MOST_BYTES:
    problems.append("%s holds %d entries, %d bytes: more than a release (%d entries, %d MiB)"
                    % (sys.argv[2], len(unsigned), sum(unsigned.values()), MOST_ENTRIES,
                       MOST_BYTES >> 20))
for name in sorted(set(signed) ^ set(unsigned)):
    problems.append("%s is in the %s zip only" % (name, "signed" if name in signed else "unsigned"))
for name in sorted(set(signed) & set(unsigned)):
    grown = signed[name] - unsigned[name]
    if name.lower().endswith((".dll", ".exe")):
        if not 0 <= grown <= SIGNATURE_ROOM:
            problems.append("%s is %d bytes, the unsigned one %d: a signature takes 0 to %d"
                            % (name, signed[name], unsigned[name], SIGNATURE_ROOM))
    elif grown:
        problems.append("%s is %d bytes, the unsigned one %d" % (name, signed[name], unsigned[name]))
if problems:
    sys.exit("\n".join(problems))
EOF
}

# check_signed SIGNED-ZIP UNSIGNED-ZIP: prints what is wrong, and a summary when nothing is.
check_signed() {
    local signed_zip=$1 unsigned_zip=$2 kind name problem differences
    local problems=() modules=() signers=() signer
    local -A seen=()
    rm -rf "$work/check"
    mkdir -p "$work/check"
    if ! problem=$(compare_entries "$signed_zip" "$unsigned_zip" 2>&1); then
        printf '  %s\n' "the two zips' entries do not agree; nothing was unpacked:" "$problem"
        return 1
    fi
    unpack "$signed_zip" "$work/check/signed"
    unpack "$unsigned_zip" "$work/check/unsigned"
    if ! differences=$(diff <(listing "$work/check/unsigned") <(listing "$work/check/signed")); then
        problems+=("the two zips hold different entries (< unsigned, > signed):"$'\n'"$differences")
    fi
    while read -r kind name; do
        [ "$kind" = f ] && [ -f "$work/check/signed/$name" ] || continue
        if is_module "$name"; then
            modules+=("$name")
            problem=$(check_module "$work/check/unsigned/$name" "$work/check/signed/$name" "$name")
            if [ -n "$problem" ]; then
                problems+=("$problem")
            else
                signer=$(sed -n 's/^[[:space:]]*Subject: //p' "$work/check/verify.log" | head -n 1)
                [ -n "${seen[$signer]:-}" ] || signers+=("$signer")
                seen[$signer]=1
            fi
        else
            cmp -s "$work/check/unsigned/$name" "$work/check/signed/$name" ||
                problems+=("$name differs")
        fi
    done < <(listing "$work/check/unsigned")
    [ ${#modules[@]} -gt 0 ] || problems+=("$unsigned_zip holds no module")
    if [ ${#problems[@]} -gt 0 ]; then
        printf '  %s\n' "${problems[@]}"
        return 1
    fi
    echo "${modules[*]}: the unsigned modules with a signature added, each verified" \
        "(signed by $(IFS=,; echo "${signers[*]}")); every other file the same"
}

if [ "${1:-}" = "--check-signed" ]; then
    certificate=""
    if [ $# -eq 5 ] && [ "$4" = --certificate ] && [ -n "$5" ]; then
        certificate=$5
    elif [ $# -ne 3 ]; then
        usage
    fi
    need_tools
    for zip in "$2" "$3"; do
        [ -f "$zip" ] || fail "no zip $zip"
    done
    [ -z "$certificate" ] || [ -f "$certificate" ] || fail "no certificate $certificate"
    work=$(mktemp -d "${TMPDIR:-/tmp}/sign-release.XXXXXX")
    [ -z "$certificate" ] || trust_signer "$certificate" "the certificate $certificate"
    if ! report=$(check_signed "$2" "$3"); then
        fail "$2 is not $3 with signatures added:"$'\n'"$report"
    fi
    echo "sign-release: $2: $report"
    exit 0
fi

key="" password_file="" timestamp="" authorities="" zip=""
while [ $# -gt 0 ]; do
    case "$1" in
    --pkcs12 | --password-file | --timestamp | --authorities)
        [ $# -ge 2 ] && [ -n "$2" ] || usage
        case "$1" in
        --pkcs12) key=$2 ;;
        --password-file) password_file=$2 ;;
        --timestamp) timestamp=$2 ;;
        --authorities) authorities=$2 ;;
        esac
        shift 2
        ;;
    -h | --help) usage 0 ;;
    -*) usage ;;
    *)
        [ -z "$zip" ] || usage
        zip=$1
        shift
        ;;
    esac
done
[ -n "$key" ] && [ -n "$password_file" ] && [ -n "$zip" ] || usage
if [ -n "$timestamp" ] && ! [[ "$timestamp" =~ ^https?://[^[:space:]]+$ ]]; then
    fail "the timestamp server must be an http:// or https:// URL, not $timestamp"
fi

name=$(basename "$zip")
[[ "$name" == Corvane-*-win32.zip ]] ||
    fail "$zip is not a release zip (Corvane-<version>-win32.zip, as cpack --preset win32 makes it)"
[ -f "$zip" ] || fail "no zip $zip (cpack --preset win32 makes it)"
check_secret "key file" "$key"
check_secret "password file" "$password_file"
[ -z "$authorities" ] || [ -f "$authorities" ] || fail "no authorities' certificates $authorities"
need_tools

folder=$(cd "$(dirname "$zip")" && pwd)
signed_name=${name%.zip}-signed.zip
# Beside the zip, so that the results move into place within one file system.
work=$(mktemp -d "$folder/.$signed_name.XXXXXX")
tree=$work/tree
unpack "$zip" "$tree"

signed=()
while IFS= read -r -d '' module; do
    relative=${module#"$tree"/}
    is_module "$relative" || continue
    if ! osslsigncode sign -pkcs12 "$key" -readpass "$password_file" -h sha256 \
        ${timestamp:+-ts "$timestamp"} -in "$module" -out "$module.signed" \
        </dev/null >"$work/sign.log" 2>&1; then
        if grep -q 'mac verify failure' "$work/sign.log"; then
            reason="the password in $password_file does not open the key $key"
        elif grep -q 'Type=PKCS12' "$work/sign.log"; then
            reason="the key $key is not a PKCS#12 file (.p12 or .pfx)"
        elif grep -qi 'timestamp' "$work/sign.log"; then
            reason="the timestamp server $timestamp did not countersign"
        else
            reason="osslsigncode could not sign it"
        fi
        said=$(sed 's/^/  /' "$work/sign.log")
        fail "cannot sign $relative: $reason; nothing was written. osslsigncode said:"$'\n'"$said"
    fi
    mv "$module.signed" "$module"
    signed+=("$relative")
done < <(find "$tree" -type f -print0 | LC_ALL=C sort -z)
[ ${#signed[@]} -gt 0 ] || fail "$zip holds no module to sign"
# The check below verifies each signature against KEY's certificate, with the certificates of its
# authority that KEY carries: the leaf first (-clcerts), then the others (-cacerts). A PKCS#12
# file of older ciphers needs OpenSSL's legacy ones.
key_certificates() {
    local legacy
    for legacy in "" -legacy; do
        # shellcheck disable=SC2086 # no option, or -legacy
        openssl pkcs12 -in "$key" -passin "file:$password_file" -nokeys "$1" $legacy \
            </dev/null 2>>"$work/certificates.log" && return
    done
    return 1
}
{ key_certificates -clcerts && key_certificates -cacerts; } >"$work/key-signer.pem" ||
    fail "cannot read the certificates of $key (openssl pkcs12):"$'\n'"$(cat "$work/certificates.log")"
[ -z "$authorities" ] || cat "$authorities" >>"$work/key-signer.pem"
trust_signer "$work/key-signer.pem" "the key $key"

top=()
while IFS= read -r -d '' entry; do
    top+=("$entry")
done < <(cd "$tree" && find . -mindepth 1 -maxdepth 1 -printf '%P\0')
(cd "$tree" && python3 -m zipfile -c "$work/$signed_name" "${top[@]}") ||
    fail "cannot write the signed zip"
python3 "$root/release/normalise_zip.py" --time-of "$zip" "$work/$signed_name" ||
    fail "cannot normalise the signed zip"
if ! report=$(check_signed "$work/$signed_name" "$zip"); then
    fail "the signed zip is not the release with signatures added; nothing written:"$'\n'"$report"
fi
(cd "$work" && sha256sum "$signed_name" >"$signed_name.sha256")
chmod 644 "$work/$signed_name" "$work/$signed_name.sha256"
mv -f "$work/$signed_name" "$folder/$signed_name"
mv -f "$work/$signed_name.sha256" "$folder/$signed_name.sha256"

echo "sign-release: signed ${signed[*]} (Authenticode, SHA-256)"
if [ -n "$timestamp" ]; then
    echo "sign-release: timestamped by $timestamp: the signatures outlast the certificate"
else
    echo "sign-release: no timestamp (--timestamp URL): the signatures expire with the certificate"
fi
echo "sign-release: checked: $report"
echo "sign-release: wrote $(dirname "$zip")/$signed_name and its .sha256"
