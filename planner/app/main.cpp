#include "planner/app/startup.h"

int main(int argc, char** argv) { return tolk::TolkdeskMain(argc, argv); }
