#!/usr/bin/env bash
# Signs the release as a maintainer does (tools/sign-release.sh), with a throwaway certificate
# made here by openssl, and checks what an integrator and a reviewer rely on:
#   the signed zip is written as the release's zips are, with the unsigned zip's time; every
#   module in it verifies against that certificate, and a byte changed after signing makes it
#   fail; the signed zip is the unsigned one with signatures added, each by that certificate
#   (--check-signed), and that check finds a changed byte, an unsigned module, a signature
#   damaged inside, another signer, and a signer that the system does not trust, and refuses
#   unpacked a zip whose entries do not agree with the unsigned one's (a zip bomb, a name with a
#   line break); a wrong
#   password, a missing or unprotected key or password file and an unreachable timestamp server
#   each give a clear error and leave nothing beside the unsigned zip; no output shows the
#   password.
# Run by ctest: signing_test.sh CPACK CPACK-CONFIG VERSION DIR
set -euo pipefail
[ $# -eq 4 ] || {
    echo "usage: $0 CPACK CPACK-CONFIG VERSION DIR" >&2
    exit 2
}
cpack=$1 config=$2 version=$3 dir=$4
sign=$(cd "$(dirname "$0")/../.." && pwd)/tools/sign-release.sh
release=Corvane-$version-win32
modules=(Corvane/Corvane.dll Corvane/kova_string.dll Corvane/kova-host.exe)

for tool in openssl osslsigncode python3; do
    command -v "$tool" >/dev/null || {
        echo "release signing: $tool is not installed (tools/setup.sh win32 installs it)" >&2
        exit 1
    }
done

problems=()
problem() { problems+=("$*"); }

rm -rf "$dir"
mkdir -p "$dir"
# The unsigned release alone, as cpack --preset win32 makes it.
if ! "$cpack" --config "$config" -B "$dir/package" -D CPACK_COMPONENTS_ALL=runtime \
    >"$dir/cpack.log" 2>&1; then
    cat "$dir/cpack.log" >&2
    exit 1
fi
unsigned=$dir/package/$release.zip

# The throwaway certificate, self-signed for code signing, and its key in PKCS#12 under a
# password that no output may show.
secrets=$dir/secrets
bash "$(dirname "$0")/make_throwaway_signer.sh" "$dir"
password=$(cat "$secrets/password")

# sign_in NAME ARGUMENT...: signs a fresh copy of the unsigned release in DIR/NAME; the output
# in NAME.out, the exit code in $status.
sign_in() {
    local name=$1
    shift
    rm -rf "${dir:?}/$name"
    mkdir "$dir/$name"
    cp "$unsigned" "$unsigned.sha256" "$dir/$name/"
    status=0
    "$sign" "$@" "$dir/$name/$release.zip" >"$dir/$name.out" 2>&1 || status=$?
    if grep -qF "$password" "$dir/$name.out"; then
        problem "$name: the output shows the password"
    fi
}

unpack() {
    rm -rf "$2"
    python3 -m zipfile -e "$1" "$2"
}

# 1. Signing: the signed zip and its checksum beside the unsigned zip, which stays as it was.
sign_in signed --pkcs12 "$secrets/key.p12" --password-file "$secrets/password"
signed=$dir/signed/$release-signed.zip
if [ "$status" != 0 ] || ! [ -f "$signed" ]; then
    echo "release signing: signing failed (exit $status):" >&2
    cat "$dir/signed.out" >&2
    exit 1
fi
grep -q "the signatures expire with the certificate" "$dir/signed.out" ||
    problem "signing without a timestamp does not say that the signatures expire"
(cd "$dir/signed" && sha256sum -c --status "$release-signed.zip.sha256") ||
    problem "$release-signed.zip.sha256 does not check: $(cat "$signed.sha256")"
cmp -s "$unsigned" "$dir/signed/$release.zip" || problem "signing changed the unsigned zip"
# Written as the release's zips are, with the unsigned zip's time: normalising it again with that
# time changes nothing.
cp "$signed" "$dir/normalised.zip"
python3 "$(dirname "$sign")/../release/normalise_zip.py" --time-of "$unsigned" "$dir/normalised.zip"
cmp -s "$signed" "$dir/normalised.zip" ||
    problem "the signed zip is not normalised with the unsigned zip's time (release/normalise_zip.py)"

# 2. Each module verifies against the certificate, signed with SHA-256, and fails once one byte
# in its middle changes.
unpack "$signed" "$dir/unpacked"
for module in "${modules[@]}"; do
    file=$dir/unpacked/$module
    if ! osslsigncode verify -CAfile "$dir/cert.pem" -in "$file" >"$dir/verify.out" 2>&1; then
        problem "$module does not verify against the certificate: $(cat "$dir/verify.out")"
    elif ! grep -qE '^Message digest algorithm *: SHA256' "$dir/verify.out"; then
        problem "$module is not signed with SHA-256: $(cat "$dir/verify.out")"
    fi
    tampered=$dir/tampered-$(basename "$module")
    cp "$file" "$tampered"
    offset=$(($(stat -c %s "$file") / 2))
    byte=$(od -An -t u1 -j "$offset" -N 1 "$file" | tr -d ' ')
    printf "\\$(printf %03o $((byte ^ 0xff)))" |
        dd of="$tampered" bs=1 seek="$offset" conv=notrunc status=none
    if osslsigncode verify -CAfile "$dir/cert.pem" -in "$tampered" >/dev/null 2>&1; then
        problem "$module still verifies with its byte at $offset changed"
    fi
done

# 3. The signed zip is the unsigned one with signatures added, by the certificate; the check
# finds a module changed after signing, one that was signed with bytes appended (zeros, as
# alignment would add them), modules without a signature, a signature with 8 bytes of its
# PKCS#7 blob overwritten (near its end, in the signature value), a certificate that is not the
# signer's, and, without --certificate, a signer that the system does not trust.
"$sign" --check-signed "$signed" "$unsigned" --certificate "$dir/cert.pem" >"$dir/check.out" 2>&1 ||
    problem "--check-signed refuses the signed zip: $(cat "$dir/check.out")"
grep -qF "signed by /CN=Corvane throwaway test signer" "$dir/check.out" ||
    problem "--check-signed does not name the signer: $(cat "$dir/check.out")"
unpack "$signed" "$dir/damaged"
damaged=$dir/damaged/Corvane/Corvane.dll
pe=$(od -An -t u4 -j 60 -N 4 "$damaged" | tr -d ' ')
# The certificate table's file offset and size: data directory 4 of the 32-bit optional header.
read -r table table_size < <(od -An -t u4 -j $((pe + 24 + 96 + 4 * 8)) -N 8 "$damaged")
printf 'UUUUUUUU' | dd of="$damaged" bs=1 seek=$((table + table_size - 40)) conv=notrunc status=none
(cd "$dir/damaged" && python3 -m zipfile -c "$dir/damaged.zip" Corvane)
mkdir "$dir/other"
bash "$(dirname "$0")/make_throwaway_signer.sh" "$dir/other"
# The signed zip with DEPLOY.txt 64 MiB of zeros (64 KiB packed), and with one more entry, whose
# name holds a line break.
python3 - "$signed" "$dir" <<'EOF'
import sys, zipfile
signed, folder = sys.argv[1:]
with zipfile.ZipFile(signed) as source:
    entries = [(info.filename, source.read(info)) for info in source.infolist()]
for name, changed in (("bomb.zip", "Corvane/DEPLOY.txt"), ("line-break.zip", None)):
    with zipfile.ZipFile("%s/%s" % (folder, name), "w", zipfile.ZIP_DEFLATED) as target:
        for entry, data in entries:
            if entry == changed:
                with target.open(entry, "w", force_zip64=True) as written:
                    for _ in range(64):
                        written.write(bytes(1 << 20))
            else:
                target.writestr(entry, data)
        if changed is None:
            target.writestr("Corvane/evil\nCorvane/Corvane.dll", b"")
EOF
mv "$dir/tampered-Corvane.dll" "$dir/unpacked/Corvane/Corvane.dll"
(cd "$dir/unpacked" && python3 -m zipfile -c "$dir/tampered.zip" Corvane)
offset=$(printf '0x%x' $(($(stat -c %s "$dir/unpacked/Corvane/Corvane.dll") / 2)))
unpack "$unsigned" "$dir/lengthened"
string_dll=$dir/lengthened/Corvane/kova_string.dll
size=$(stat -c %s "$string_dll")
head -c 4 /dev/zero >>"$string_dll"
osslsigncode sign -pkcs12 "$secrets/key.p12" -readpass "$secrets/password" -h sha256 \
    -in "$string_dll" -out "$string_dll.signed" >"$dir/lengthened.log" 2>&1 || {
    cat "$dir/lengthened.log" >&2
    exit 1
}
mv "$string_dll.signed" "$string_dll"
(cd "$dir/lengthened" && python3 -m zipfile -c "$dir/lengthened.zip" Corvane)
# ZIP|CERTIFICATE|what the check says
while IFS='|' read -r zip certificate expected; do
    arguments=()
    [ -z "$certificate" ] || arguments=(--certificate "$dir/$certificate")
    if "$sign" --check-signed "$dir/$zip" "$unsigned" "${arguments[@]}" >"$dir/check.out" 2>&1 ||
        ! grep -qF "$expected" "$dir/check.out"; then
        problem "--check-signed $zip ${arguments[*]}: expected a failure saying '$expected'," \
            "got: $(cat "$dir/check.out")"
    fi
done <<EOF
tampered.zip|cert.pem|Corvane/Corvane.dll without its signature differs from the unsigned one at byte $offset
lengthened.zip|cert.pem|Corvane/kova_string.dll without its signature is $((size + 8)) bytes, the unsigned one $size
package/$release.zip|cert.pem|Corvane/kova-host.exe carries no signature
damaged.zip|cert.pem|Corvane/Corvane.dll: its signature does not verify: signature failure
signed/$release-signed.zip|other/cert.pem|Corvane/kova_string.dll: its signature does not verify: the signer is not the certificate given
signed/$release-signed.zip||Corvane/kova-host.exe: its signature does not verify: certificate verify error; self-signed certificate
bomb.zip|cert.pem|nothing was unpacked:
bomb.zip|cert.pem|Corvane/DEPLOY.txt is 67108864 bytes, the unsigned one
line-break.zip|cert.pem|names an entry 'Corvane/evil\nCorvane/Corvane.dll', not plainly
EOF

# 4. Each failure says what is wrong and leaves beside the unsigned zip nothing of its own.
printf 'not the password\n' >"$secrets/wrong"
cp "$secrets/key.p12" "$secrets/open.p12"
cp "$secrets/password" "$secrets/shared"
chmod 600 "$secrets/wrong"
chmod 644 "$secrets/open.p12"
chmod 640 "$secrets/shared"
while IFS='|' read -r name key password_file timestamp expected; do
    arguments=(--pkcs12 "$secrets/$key" --password-file "$secrets/$password_file")
    [ -z "$timestamp" ] || arguments+=(--timestamp "$timestamp")
    sign_in "$name" "${arguments[@]}"
    [ "$status" = 1 ] || problem "$name: exit code $status, expected 1"
    grep -qE "$expected" "$dir/$name.out" ||
        problem "$name: expected an error matching '$expected', got: $(cat "$dir/$name.out")"
    left=$(ls -A "$dir/$name" | tr '\n' ' ')
    [ "$left" = "$release.zip $release.zip.sha256 " ] || problem "$name: left $left"
done <<EOF
wrong-password|key.p12|wrong||the password in .*/wrong does not open the key .*/key.p12
missing-key|absent.p12|password||the key file .*/absent.p12 does not exist
open-key|open.p12|password||the key file .*/open.p12 has mode 644
shared-password|key.p12|shared||the password file .*/shared has mode 640
missing-password|key.p12|absent||the password file .*/absent does not exist
unreachable-timestamp|key.p12|password|http://127.0.0.1:1/|server http://127.0.0.1:1/ did not countersign
EOF
# The timestamp server reached osslsigncode, which names it in what it said.
grep -qE '^  .*http://127\.0\.0\.1:1/' "$dir/unreachable-timestamp.out" ||
    problem "osslsigncode was not given the timestamp server: $(cat "$dir/unreachable-timestamp.out")"

# 5. A key issued by an authority, in a PKCS#12 file without the authority's certificate, as one
# exported without its certification path: refused, leaving nothing, unless --authorities names
# that certificate.
issued=$dir/authority
mkdir -p "$issued"
(
    umask 077
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Corvane throwaway authority" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
        -keyout "$issued/authority.key" -out "$issued/authority.pem"
    openssl req -newkey rsa:2048 -nodes -subj "/CN=Corvane throwaway issued signer" \
        -keyout "$issued/signer.key" -out "$issued/signer.csr"
    printf 'extendedKeyUsage=codeSigning\n' >"$issued/signer.ext"
    openssl x509 -req -in "$issued/signer.csr" -CA "$issued/authority.pem" \
        -CAkey "$issued/authority.key" -CAcreateserial -days 2 -extfile "$issued/signer.ext" \
        -out "$issued/signer.pem"
    openssl pkcs12 -export -inkey "$issued/signer.key" -in "$issued/signer.pem" \
        -passout "file:$secrets/password" -out "$issued/key.p12"
) >"$issued/openssl.log" 2>&1 || {
    cat "$issued/openssl.log" >&2
    exit 1
}
sign_in issued-alone --pkcs12 "$issued/key.p12" --password-file "$secrets/password"
left=$(ls -A "$dir/issued-alone" | tr '\n' ' ')
if [ "$status" != 1 ] || ! grep -qF "unable to get local issuer certificate" "$dir/issued-alone.out" ||
    [ "$left" != "$release.zip $release.zip.sha256 " ]; then
    problem "a key without its authority: exit code $status, left $left, said: $(cat "$dir/issued-alone.out")"
fi
sign_in issued-with-authorities --pkcs12 "$issued/key.p12" --password-file "$secrets/password" \
    --authorities "$issued/authority.pem"
[ "$status" = 0 ] && [ -f "$dir/issued-with-authorities/$release-signed.zip" ] ||
    problem "a key with --authorities: exit code $status: $(cat "$dir/issued-with-authorities.out")"

if [ ${#problems[@]} -gt 0 ]; then
    printf 'release signing: %s\n' "${problems[@]}" >&2
    exit 1
fi
echo "release signing: ${modules[*]} signed and verified, a changed byte detected," \
    "the unsigned build plus a signature; every refusal clear and leaving nothing"
