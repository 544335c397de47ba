#pragma once
// The login-item manager facility: the platform's login item of the running program, with the
// argument list it passes back ("--autostart"), made once while the shell is built.
#include <memory>
#include <string>
#include <vector>

#include "features/login_item/login_item.hpp"
#include "webshell/app.hpp"

namespace mvn::login_item {

struct LoginItem {
    std::shared_ptr<LoginItemManager> manager;
};

webshell::Facility login_item_facility(std::vector<std::string> args = {std::string(autostart_arg)});

}  // namespace mvn::login_item
