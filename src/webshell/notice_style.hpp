#pragma once
// The look shared by the shell's notice pages (offline, crashed page): centred text and one
// button, in the app's colours.
#include <string_view>

namespace mvn::webshell {

inline constexpr std::string_view notice_page_style = R"(
  html, body { height: 100%; margin: 0; }
  body { display: flex; align-items: center; justify-content: center; background: #f5f6f8; color: #1f2329;
         font-family: "Noto Sans CJK SC", "Microsoft YaHei", "PingFang SC", sans-serif; }
  main { max-width: 420px; padding: 32px; text-align: center; }
  h1 { font-size: 22px; margin: 0 0 12px; }
  p { font-size: 15px; line-height: 1.6; margin: 0 0 8px; color: #4e5969; }
  button { margin-top: 16px; padding: 8px 28px; font-size: 15px; border: 0; border-radius: 6px;
           background: #3370ff; color: #fff; cursor: pointer; }
  button:hover { background: #245bdb; }
  .next { font-size: 13px; color: #86909c; }
)";

}  // namespace mvn::webshell
