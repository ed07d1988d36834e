#include "main/dispatch.hpp"

int main(int argc, char** argv) { return tavrik::app::run_process(argc, argv); }
