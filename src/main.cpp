#include "app/run.h"

int main() { brevolin::run(); }
