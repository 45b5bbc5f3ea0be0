#include "app/cli.h"

int main(int argc, char** argv) { return ward360::app::Main(argc, argv); }
