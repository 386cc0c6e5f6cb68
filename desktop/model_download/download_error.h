// format_download_error: the user's sentence for a failed hub transfer.
// Tested on the lower-cased text, in this order: "rate limit" or "429",
// "timed out" or "timeout", "space", "connect" or "dns"; anything else is
// "模型下载没有完成：" with the text as received. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace desktop {

std::string format_download_error(std::string_view text);

}
