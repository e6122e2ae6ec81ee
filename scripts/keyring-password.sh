#!/usr/bin/env bash
# Makes the password of the till's own keyring when the file given is missing or empty: 32 random bytes in
# Base64, readable by this user only. The password is written beside its place, synced with its folder, renamed
# into place and synced again with the folder: a power cut soon after the first start never leaves the file
# empty, which would lose the keyring and the device token kept in it.
set -euo pipefail

password_file="$1"
folder="$(dirname "$password_file")"
[ -s "$password_file" ] && exit 0

umask 077
head -c 32 /dev/urandom | base64 | tr -d '\n' >"$password_file.new"
sync -- "$password_file.new" "$folder"
mv -f -- "$password_file.new" "$password_file"
sync -- "$password_file" "$folder"
