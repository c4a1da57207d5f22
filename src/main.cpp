#include "server/startup.h"

int main() { return zarnek::runLauncher(); }
