#include "app/service_pages.h"

namespace aq {

ServicePages::ServicePages(Commands& commands, ServicePagesContext ctx)
    : gongdan_(registerGongDanCommands(commands, ctx)), invite_(registerInviteCommands(commands, ctx)) {}

ServicePages::~ServicePages() = default;

}  // namespace aq
