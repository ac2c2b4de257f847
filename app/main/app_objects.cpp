/*
 * Defines the constructor and destructor of the start-up objects where the includes make the held
 * classes complete; std::unique_ptr needs that to delete its object, and the header only
 * forward-declares them.
 */
#include "main/app_objects.h"

#include "clipboard/clipboard_manager.h"
#include "clipboard/enhanced_clipboard_watcher.h"
#include "db/private_engines_database.h"
#include "features/feature_callbacks.h"
#include "features/feature_manager.h"
#include "host_api/secret_store.h"
#include "providers/clipboard_history_provider.h"
#include "providers/engines_provider.h"
#include "providers/hotkey_provider.h"
#include "providers/menu_bar_provider.h"
#include "providers/notice_provider.h"
#include "providers/setting_provider.h"
#include "providers/tray_manager_setting.h"
#include "providers/user_info_provider.h"
#include "recognition/adaptive_timeout_manager.h"
#include "recognition/recognition_cache_manager.h"
#include "services/prompt_service.h"
#include "services/service_provider.h"
#include "services/user_service.h"

// The pointers start out null and start-up fills them in afterwards, so a member can be tested
// before it is made.
AppObjects::AppObjects() = default;

// Members go in reverse order of declaration, which is the order of creation.
AppObjects::~AppObjects() = default;
