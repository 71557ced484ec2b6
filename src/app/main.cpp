#include "app/startup.h"

int main() { velmaris::app::run_application(); }
