#!/usr/bin/env bash
# Makes the password of the till's own keyring when the file given is missing or empty: 32 random bytes in
# Base64, readable by this user only (a password already there is narrowed to that). The password is written
# beside its place, synced with its folder, renamed into place and synced again with the folder: a power cut soon
# after the first start never leaves the file empty, which would lose the keyring and the device token kept in it.
set -euo pipefail

password_file="$1"
folder="$(dirname "$password_file")"
umask 077
if [ -s "$password_file" ]; then
    # Kept, and readable by this user only, whatever rights it was given meanwhile.
    chmod 600 -- "$password_file"
    exit 0
fi

head -c 32 /dev/urandom | base64 | tr -d '\n' >"$password_file.new"
sync -- "$password_file.new" "$folder"
mv -f -- "$password_file.new" "$password_file"
sync -- "$password_file" "$folder"
