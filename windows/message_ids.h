// Ids of the localised messages. They share one number space with the configuration
// ids: an error text missing from the messages falls back to the configuration string
// of the same id.
#pragma once

constexpr int MSG_ERROR_CAPTION = 1000;
constexpr int MSG_JVM_START_FAILED = 1005;
constexpr int MSG_PATH_ENTRY_MISSING = 1006;
constexpr int MSG_PATH_ENV_VAR_MISSING = 1008;
constexpr int MSG_INTERNAL_ERROR = 1009;
constexpr int MSG_MAIN_CLASS_NOT_FOUND = 1010;
constexpr int MSG_MAIN_METHOD_NOT_FOUND = 1011;
constexpr int MSG_NO_TEMP_DIR = 1015;
constexpr int MSG_NO_JVM_FOUND = 1016;
constexpr int MSG_ENV_JVM_UNUSABLE_32 = 1017;
constexpr int MSG_ENV_JVM_UNUSABLE = 1018;
constexpr int MSG_LOCATION_JVM_UNUSABLE_32 = 1019;
constexpr int MSG_LOCATION_JVM_UNUSABLE = 1020;
constexpr int MSG_UNPACK200_START_FAILED = 1021;
constexpr int MSG_SELECT_JRE_TITLE = 20004;
constexpr int MSG_NO_JRE_TEXT = 20006;
constexpr int MSG_PREPARING_TEXT = 20007;
constexpr int MSG_LOCATE_JRE_BUTTON = 20011;
constexpr int MSG_CANCEL_BUTTON = 20012;
constexpr int MSG_SETUP_CAPTION = 20013;
constexpr int MSG_START_TIMEOUT = 20014;
constexpr int MSG_DATA_CORRUPT = 20016;
constexpr int MSG_SERVICE_DESCRIPTION = 20017;
constexpr int MSG_EXTRACT_WRITE_FAILED = 20018;
constexpr int MSG_MIN_VERSION_LABEL = 20019;
constexpr int MSG_MAX_VERSION_LABEL = 20020;
constexpr int MSG_NO_JRE_FOUND_FATAL = 20021;
