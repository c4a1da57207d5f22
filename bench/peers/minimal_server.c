/* The least a program can do to serve a page: bind a loopback port, print its address in one
 * write, and answer every connection with one fixed reply. Start-up times are measured against
 * it as the limit. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

static const char reply[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 6\r\n"
    "Connection: close\r\n\r\n<p>ok\n";

int main(void) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, (struct sockaddr*)&address, sizeof address) != 0 ||
      listen(listener, 128) != 0 ||
      getsockname(listener, (struct sockaddr*)&address, &length) != 0) {
    perror("minimal-server");
    return 1;
  }
  char banner[64];
  int size = snprintf(banner, sizeof banner, "http://127.0.0.1:%d/\n", ntohs(address.sin_port));
  if (write(STDOUT_FILENO, banner, (size_t)size) != size) return 1;

  for (;;) {
    int connection = accept(listener, NULL, NULL);
    if (connection < 0) continue;
    char request[4096];
    /* One read holds a small request's head; the reply does not depend on it. */
    if (read(connection, request, sizeof request) > 0) {
      if (write(connection, reply, sizeof reply - 1) < 0) perror("minimal-server");
    }
    close(connection);
  }
}
