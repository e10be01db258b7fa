// upgrade: converts the data files of an earlier release, run in the BBS root.
#include "upgrade/UPGRADE.h"

int main(int argc, char** argv) { return UPGRADE(argc, argv); }
