#!/bin/sh
# The release server of the Windows download tests, run on the build machine around them:
#   release_server.sh start FOLDER RELEASE_FOLDER   starts nginx over HTTPS on a free loopback port
#   release_server.sh stop FOLDER                   stops it and takes its authority out again
#
# WinHTTP under Wine trusts the build machine's certificate store, so as root the test authority is
# installed there (as zarnek-test-ca-<id>.crt, with update-ca-certificates) for the time of the
# tests; otherwise only the tests that name their own authority can run. FOLDER gets what the
# tests read: "port", "ca.pem" (the authority), "other-ca.pem" (one that signed nothing of the
# server's), "system-trust" (present when the authority is in the system's store) and nginx's
# "access.log". The server name is "localhost": Wine's WinHTTP does not match IP-address entries.
set -eu

action=$1
folder=$2
anchors=/usr/local/share/ca-certificates
lock=/run/lock/zarnek-test-ca.lock

update_store() {
  # Other tests of this machine install their authorities the same way.
  if command -v flock >/dev/null 2>&1; then
    flock "$lock" update-ca-certificates >>"$folder/update-ca-certificates.log" 2>&1
  else
    update-ca-certificates >>"$folder/update-ca-certificates.log" 2>&1
  fi
}

stop() {
  if [ -f "$folder/nginx.pid" ]; then
    kill "$(cat "$folder/nginx.pid")" 2>/dev/null || true
    rm -f "$folder/nginx.pid"
  fi
  if [ -f "$folder/anchor" ]; then
    rm -f "$(cat "$folder/anchor")"
    rm -f "$folder/anchor" "$folder/system-trust"
    update_store
  fi
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

release=$3
stop
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"

id="$(date +%s)-$$"
new_key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
{
  # shellcheck disable=SC2086
  openssl req -x509 $new_key -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=zarnek-test-ca-$id" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
  # shellcheck disable=SC2086
  openssl req -x509 $new_key -keyout other-ca.key -out other-ca.pem -days 2 \
    -subj "/CN=zarnek-test-other-ca-$id" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign
  # shellcheck disable=SC2086
  openssl req $new_key -keyout server.key -out server.csr -subj /CN=localhost
  printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature \
    extendedKeyUsage=serverAuth subjectAltName=DNS:localhost >server.ext
  openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile server.ext -out server.pem
} >openssl.log 2>&1

if [ "$(id -u)" = 0 ] && command -v update-ca-certificates >/dev/null 2>&1; then
  anchor="$anchors/zarnek-test-ca-$id.crt"
  mkdir -p "$anchors"
  cp ca.pem "$anchor"
  printf '%s\n' "$anchor" >anchor
  update_store
  touch system-trust
fi

nginx=$(command -v nginx || echo /usr/sbin/nginx)
for attempt in 1 2 3 4 5; do
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p temp
  cat >nginx.conf <<EOF
daemon on;
master_process off;
worker_processes 1;
pid $folder/nginx.pid;
error_log $folder/error.log info;
events { worker_connections 64; }
http {
  default_type application/octet-stream;
  access_log $folder/access.log combined;
  client_body_temp_path $folder/temp;
  proxy_temp_path $folder/temp;
  fastcgi_temp_path $folder/temp;
  uwsgi_temp_path $folder/temp;
  scgi_temp_path $folder/temp;
  server {
    listen 127.0.0.1:$port ssl;
    server_name localhost;
    ssl_certificate $folder/server.pem;
    ssl_certificate_key $folder/server.key;
    location /zarnek/releases/ { alias $release/; }
    # One hop on HTTPS, then the files.
    location /hop/ { return 302 /zarnek/releases/0.1.0/\$uri_file; }
    location /to-http/ { return 302 http://localhost:$port/zarnek/releases/0.1.0/\$uri_file; }
  }
}
EOF
  # nginx has no variable for the last segment of the path: take it with a map.
  sed -i 's|^http {|http {\n  map $uri $uri_file { "~/(?<name>[^/]*)$" $name; }|' nginx.conf
  if "$nginx" -p "$folder/" -c "$folder/nginx.conf" -e "$folder/error.log" >nginx.out 2>&1; then
    printf '%s\n' "$port" >port
    exit 0
  fi
done
echo "nginx did not start:" >&2
cat nginx.out error.log >&2 || true
stop
exit 1
