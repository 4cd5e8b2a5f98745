#pragma once
// One function per command of melvox-cli; each gets the arguments after its name
// and returns the process exit code (0 success, 1 failure, 2 usage error).

#include <string>
#include <vector>

using TArgs = std::vector<std::string>;

int RunTagsCommand(const TArgs& args);
int RunDecodeCommand(const TArgs& args);
int RunDbCommand(const TArgs& args);
int RunPlayCommand(const TArgs& args);
int RunPlayListCommand(const TArgs& args);
int RunSearchInternetCommand(const TArgs& args);
int RunMsgCommand(const TArgs& args);
int RunRemoteCommand(const TArgs& args);
int RunEncodeMp3Command(const TArgs& args);
