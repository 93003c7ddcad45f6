// The sign-in confirmation page, light and dark.
#include "bridge/callback_page.hpp"

namespace talvor::bridge {

// Supplies the fixed HTML document that callback_response sends with status 200 when the loopback
// listener accepts a callback. The text is the same for each sign-in and holds neither the code
// nor the state. It is written to the browser before the address is handed to the application, so
// its wording says only that the browser step is complete.
std::string_view callback_page() {
    // Static storage keeps the returned view valid after the call. The styles must stay inline,
    // because the response's Content-Security-Policy allows inline styles and blocks other
    // sources, scripts included. The doctype follows the opening parenthesis directly, so it is
    // the first thing the browser reads. The closing line break is part of the page and counts
    // towards Content-Length.
    static constexpr std::string_view page = R"html(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Continue in Talvor</title>
<style>
:root{color-scheme:light dark}
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;padding:24px;background:#f8fafc;color:#0f172a;font-family:"Segoe UI",system-ui,-apple-system,Roboto,"Helvetica Neue",Arial,sans-serif}
main{width:100%;max-width:440px;padding:36px;border:1px solid #e2e8f0;border-radius:16px;background:#fff;box-shadow:0 1px 3px rgba(15,23,42,.06),0 8px 24px rgba(15,23,42,.06)}
.brand{display:flex;align-items:center;gap:12px}
.mark{width:40px;height:40px;border-radius:10px;background:#4f46e5;color:#fff;display:flex;align-items:center;justify-content:center;font-size:1.5rem;font-weight:600}
.name{font-size:1rem;font-weight:600;line-height:1.2}
.name small{display:block;font-size:.75rem;font-weight:400;color:#64748b}
.badge{width:48px;height:48px;margin-top:32px;border-radius:50%;background:#eef2ff;color:#4f46e5;display:flex;align-items:center;justify-content:center}
h1{margin:20px 0 8px;font-size:1.5rem;font-weight:600;line-height:1.3}
p{margin:0;color:#475569;font-size:.9375rem;line-height:1.6}
footer{margin-top:28px;padding-top:16px;border-top:1px solid #e2e8f0;color:#64748b;font-size:.8125rem}
@media (max-width:360px){main{padding:24px}}
@media (prefers-color-scheme:dark){
body{background:#0f172a;color:#e2e8f0}
main{background:#1e293b;border-color:#334155;box-shadow:none}
.name small,footer{color:#94a3b8}
p{color:#cbd5e1}
footer{border-top-color:#334155}
.badge{background:#312e81;color:#c7d2fe}
}
</style>
</head>
<body>
<main aria-labelledby="title">
<div class="brand">
<div class="mark" aria-hidden="true">T</div>
<div class="name">Talvor<small>for Windows</small></div>
</div>
<div class="badge" aria-hidden="true"><svg width="24" height="24" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"><path d="m5 12 4 4L19 6"/></svg></div>
<h1 id="title">Continue in Talvor</h1>
<p>Your browser step is complete. Return to the app to finish signing in.</p>
<footer>You can close this tab.</footer>
</main>
</body>
</html>
)html";
    return page;
}

}  // namespace talvor::bridge
