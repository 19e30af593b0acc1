/*
 * Enters the program and hands all its work to run().
 */
#include "app/compose/shell.hpp"

int main() { korvandel::app::run(); }
