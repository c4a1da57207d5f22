/*
 * Builds the console texts: the start-up banner, the time-stamped line of a fatal failure, and the
 * token in hexadecimal.
 */
#include "server/console_texts.h"

#include <cstdio>

#include "util/hex.h"
#include "util/version.h"

namespace zarnek {

std::string bannerText(std::string_view windowAddress) {
  std::string text = "Zarnek Workshop • ";
  text += projectVersion;
  text += "\nОткройте локальное окно лаунчера:";
  text += ' ';
  text += windowAddress;
  text += ' ';
  text += "\nДля выхода закройте это окно терминала.";
  text += '\n';
  return text;
}

std::string fatalLine(const std::tm& t, std::string_view text) {
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the added offsets. The stamp takes 20
  // characters while years have four digits, well within the 64 bytes.
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::string line = stamp;
  line += text;
  line += '\n';
  return line;
}

std::string hexText(std::string_view bytes) {
  return lowerHex(bytes);
}

}  // namespace zarnek
