#pragma once

// Who tells the user: each front end words its advice in its own terms (the window's folder
// list and name field; the command line's --folder and --name, and running it again).
enum class FrontEnd { Window, CommandLine };
