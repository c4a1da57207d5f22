/*
 * Program entry point, which hands all of its work to zarnek::runLauncher.
 */
#include "server/startup.h"

int main() {
  zarnek::runLauncher();
}
