#include "app/run.hpp"

int main() { korvandel::app::run(); }
