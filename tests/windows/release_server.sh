#!/bin/sh
# The release server of the Windows download tests, run on the build machine around them:
#   release_server.sh start FOLDER RELEASE_FOLDER AUTHORITY   starts nginx over HTTPS on free
#                                                             loopback ports
#   release_server.sh stop FOLDER                             stops it
#
# The certificates come from the tests' authority in AUTHORITY (made by
# tests/support/test-authority when missing). CTest runs the tests under tests/support/test-trust,
# so Wine's WinHTTP, which trusts the build machine's store, trusts the authority in the tests
# alone. FOLDER gets what the tests read: "port" (a server with the authority's certificate),
# "untrusted-port" (the same site with a certificate of an authority that nothing trusts) and
# nginx's "access.log". The server name is "localhost": Wine's WinHTTP does not match IP-address
# entries.
set -eu

action=$1
folder=$2

stop() {
  if [ -f "$folder/nginx.pid" ]; then
    kill "$(cat "$folder/nginx.pid")" 2>/dev/null || true
    rm -f "$folder/nginx.pid"
  fi
}

if [ "$action" = stop ]; then
  stop
  exit 0
fi

release=$3
authority=$4
stop
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"
sh "$(dirname "$0")/../support/test-authority" "$authority"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

nginx=$(command -v nginx || echo /usr/sbin/nginx)
for attempt in 1 2 3 4 5; do
  port=$(free_port)
  untrusted_port=$(free_port)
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
    ssl_certificate $authority/server.pem;
    ssl_certificate_key $authority/server.key;
    location /zarnek/releases/ { alias $release/; }
    # One hop on HTTPS, then the files.
    location /hop/ { return 302 /zarnek/releases/0.1.0/\$uri_file; }
    location /to-http/ { return 302 http://localhost:$port/zarnek/releases/0.1.0/\$uri_file; }
  }
  server {
    listen 127.0.0.1:$untrusted_port ssl;
    server_name localhost;
    ssl_certificate $authority/untrusted-server.pem;
    ssl_certificate_key $authority/untrusted-server.key;
    location /zarnek/releases/ { alias $release/; }
  }
}
EOF
  # nginx has no variable for the last segment of the path: take it with a map.
  sed -i 's|^http {|http {\n  map $uri $uri_file { "~/(?<name>[^/]*)$" $name; }|' nginx.conf
  if "$nginx" -p "$folder/" -c "$folder/nginx.conf" -e "$folder/error.log" >nginx.out 2>&1; then
    printf '%s\n' "$port" >port
    printf '%s\n' "$untrusted_port" >untrusted-port
    exit 0
  fi
done
echo "nginx did not start:" >&2
cat nginx.out error.log >&2 || true
stop
exit 1
