#pragma once

// The subcommands of sarnith-cli. Each takes the arguments after its own name
// and returns the process's exit code.
int runEncryptCommand(int argc, char **argv);
int runDecryptCommand(int argc, char **argv);
int runCompressCommand(int argc, char **argv);
int runPackageCommand(int argc, char **argv);
int runInstallCommand(int argc, char **argv);
int runSearchCommand(int argc, char **argv);
int runOrganiseCommand(int argc, char **argv);
int runVerifyCommand(int argc, char **argv);
