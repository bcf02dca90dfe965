// The alerts: which lines of automation.ini make a target, what each kind of service is sent,
// and when, on virtual time.

#include <gmock/gmock.h>

#include "automation/automation_ini.h"
#include "fakes/fake_desktop_services.h"
#include "notify/notifier.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace skarvel;
using namespace std::chrono;
using ::testing::ElementsAre, ::testing::HasSubstr, ::testing::Contains;

namespace {

struct FakeSender : NotifySender {
    struct Sent {
        sys_seconds at;
        NotifyRequest request;
    };
    void send(const NotifyRequest& request, Done done) override {
        sent.push_back({*clock, request});
        if (answer) return done(*answer);
        held.push_back(std::move(done));
    }
    std::vector<Sent> sent;
    std::vector<Done> held;
    /// Answered at once with this; held when absent.
    std::optional<NotifyAnswer> answer = NotifyAnswer{200};
    const sys_seconds* clock = nullptr;
};

/// A notifier driven cycle by cycle: the sky safe or not, readings or none, each 10 s.
struct Driven {
    explicit Driven(const std::string& ini, local_seconds start = local_days{2026y / 12 / 8} + 13h)
        : local(start),
          settings(parseAutomationIni(ini, [] { return "id"; }).settings),
          notifier(settings, sender, services, [](local_days e) {
              // The 28th of March was a good night, the 29th a short one, the others unseen.
              const auto day = year_month_day(e).day();
              return std::optional<Night>(day == 28d   ? Night{e, 60, 7.5, 4.25, 3, 12.4}
                                          : day == 29d ? Night{e, 4, 1, 1, 1, std::nullopt}
                                                       : Night{e});
          }) {
        sender.clock = &utc;
        state.startedUtc = utc;
        state.linkOpen = true;
        state.sky = -5.26f, state.ambient = 4.54f, state.cloudCover = 87.4f;
    }
    void cycle(bool safe, bool reading = true, std::string fileTrouble = {}) {
        state.verdict = {safe, safe ? "CLEAR" : "CLOUDY"};
        state.haveReading = state.haveReading || reading;
        if (reading) state.lastReadingUtc = utc;
        state.fileTrouble = std::move(fileTrouble);
        state.state = state.verdict.reason;
        notifier.cycle(state, utc, local);
        utc += 10s;
        local += 10s;
    }
    std::vector<std::string> bodies() const {
        std::vector<std::string> b;
        for (const auto& s : sender.sent) b.push_back(s.request.body);
        return b;
    }
    sys_seconds utc = sys_days{2026y / 12 / 8} + 12h;
    local_seconds local;
    skarvel::testing::FakeDesktopServices services;
    AutomationSettings settings;
    FakeSender sender;
    AutomationState state;
    Notifier notifier;
};

}  // namespace

TEST(NotifySettings, TargetsTheirOptionsAndTheLinesLeftOut) {
    // automation.ini's notification lines, the targets kept (name kind events) and the problems.
    // clang-format off
    const std::tuple<const char*, const char*, std::vector<std::string>> rows[] = {
        {"notify.Phone=ntfy:https://ntfy.sh/obs\nnotify.phone.events=unsafe , trouble,summary\nnotifyQuietMinutes=1440\n"
         "troubleMinutes=1\nsummaryTime=23:59\nheartbeatMinutes=1440\nnotifyCaFile=ca.pem\n", "Phone ntfy 13", {}},
        {"notify.abcdefghijklmnopqrstuvwxyz_-0123=pushover:u123\nnotify.abcdefghijklmnopqrstuvwxyz_-0123.token=t\nnotify.abcdefghijklmnopqrstuvwxyz_-0123.priority=2\n"
         "notify.abcdefghijklmnopqrstuvwxyz_-0123.events=safe,summary\nnotify.m=mail:a@b.c\n"
         "notify.m.smtp=smtps://mx:465\nnotify.m.from=s@b.c\nnotify.m.user=u\nnotify.m.password=p\n"
         "notify.w=webhook:https://h/k3y\n", "abcdefghijklmnopqrstuvwxyz_-0123 pushover 10,m mail 7,w webhook 7", {}},
        {"notify.a=ftp:x\nnotify.b=ntfy:ftp://x\nnotify.c=gotify:https://g\nnotify.d=webhook:http://h\n"
         "notify.d.events=unsafe,rain\nnotify.e=mail:<x@y>\nnotify.q=mail:@y\nnotify.r=mail:x@\nnotify.t=mail:x@@y\n"
         "notify.u=mail:a b@c\nnotify.v=ntfy:https://n\x7f\nnotify.f=mail:x@y\nnotify.f.smtp=smtp://m\n"
         "notify.x.token=t\nnotify.g=ntfy:https://n\nnotify.g.colour=red\nnotify.h=ntfy:https://n\n"
         "notify.h.password=p\nnotify.k=ntfy:https://n\nnotify.k=webhook:https://w\nnotify.s=ntfy:https://a b\n"
         "notify.a+b=ntfy:https://n\nnotify.abcdefghijklmnopqrstuvwxyz_-01234=ntfy:https://n\nnotify.m=mail:x@y\nnotify.m.smtp=http://m\nnotify.m.from=a@b\n"
         "notify.p=pushover:k\nnotify.p.token=t\nnotify.p.priority=0\nnotify.p.url=ftp://x\nnotify.w=webhook:https://w\n"
         "notify.w.events=unsafe,\n", "k ntfy 7",
         {"notify.a is not", "notify.b is not", "notify.e is not", "notify.q is not", "notify.r is not",
          "notify.t is not", "notify.u is not", "notify.v is not", "notify.k is given twice",
          "notify.s is not", "notify.a+b is not notify.<name>", "notify.abcdefghijklmnopqrstuvwxyz_-01234 is not notify.<name>", "notify.d.events is not a list", "notify.x.token belongs to no notify.x= line",
          "notify.g.colour is not", "notify.m.smtp is not", "notify.p.priority is not", "notify.p.url is not", "notify.w.events is not a list", "notify.c needs more: token= is needed",
          "notify.f needs more: smtp= and from=", "notify.h needs more: password= needs user="}},
        {"summaryTime=8:00\nnotifyQuietMinutes=-1\ntroubleMinutes=0\nheartbeatUrl=ftp://x\n"
         "heartbeatMinutes=1441\nsummaryTime=09:00\n", "",
         {"summaryTime=8:00 is not", "notifyQuietMinutes=-1 is not", "troubleMinutes=0 is not",
          "heartbeatUrl is not", "heartbeatMinutes=1441 is not", "summaryTime is given twice"}},
        {"notify..x=1\nnotify..x=1\nnotify.y=pushover:a b\n", "",
         {"notify.y is not", "notify..x belongs to no", "notify..x is given twice"}},
    };
    // clang-format on
    for (const auto& [ini, kept, problems] : rows) {
        const AutomationIni read = parseAutomationIni(ini, [] { return "id"; });
        std::string names;
        for (const NotifyTarget& t : read.settings.notify.targets)
            names += (names.empty() ? "" : ",") + t.name + " " + kindName(t.kind) + " " +
                     std::to_string(t.events);
        EXPECT_EQ(names, kept) << ini;
        std::vector<::testing::Matcher<std::string>> want;
        for (const std::string& p : problems) want.push_back(HasSubstr(p));
        EXPECT_THAT(read.problems, ::testing::ElementsAreArray(want)) << ini;
        const NotifySettings& n = read.settings.notify;
        EXPECT_EQ(std::tie(n.quietMinutes, n.troubleMinutes, n.summaryMinute, n.heartbeatMinutes,
                           n.caFile),
                  ini == std::get<0>(rows[0])
                      ? std::tuple(1440, 1, 1439, 1440, std::string("ca.pem"))
                      : std::tuple(15, 5, 480, 5, std::string()));
    }
    const NotifySettings n =
        parseAutomationIni(std::get<0>(rows[1]), [] { return "id"; }).settings.notify;
    EXPECT_EQ(n.secrets(), (std::vector<std::string>{"t", "u123", "p", "https://h/k3y"}));
    std::string ca;  // relative to the program folder unless absolute, or none
    for (const char* file : {"C:ca", "/e/ca", "\\\\s\\ca", "ca", "C:", ""})
        ca += NotifySettings({{}, file}).caFileIn("/o/") + ";";
    EXPECT_EQ(ca, "C:ca;/e/ca;\\\\s\\ca;/o/ca;C:;;");
}

TEST(NotifyRequests, EachKindsUrlHeadersAndBody) {
    // clang-format off
    const NotifyMessage unsafe{unsafeEvent, "unsafe", "Skarvel: UNSAFE", "UNSAFE: CLOUDY? Sky -5.0 °C", true,
                               sys_days{2026y / 12 / 9} + 4h + 10min + 21s, false, "CLOUDY", "CLOUDY", 87.4f, -5, 4};
    NotifyMessage summary = unsafe;
    summary.event = summaryEvent, summary.name = "summary", summary.urgent = false;
    summary.cover.reset();
    summary.night = Night{local_days{2026y / 12 / 8}, 60, 7.5, 4.25, 3, 12.3};
    const auto target = [](const char* line) {
        return parseAutomationIni(line, [] { return "id"; }).settings.notify.targets.at(0);
    };
    const std::string text = "UNSAFE: CLOUDY? Sky -5.0 °C", form = "token=aT&user=uK&title=Skarvel%3A%20UNSAFE"
                             "&message=UNSAFE%3A%20CLOUDY%3F%20Sky%20-5.0%20%C2%B0C&priority=";
    // The target, the message, the request's URL, its headers and its body.
    const std::tuple<NotifyTarget, NotifyMessage, std::string, std::vector<std::string>, std::string> rows[] = {
        {target("notify.n=ntfy:https://ntfy.sh/obs\nnotify.n.token=tk_1"), unsafe, "https://ntfy.sh/obs",
         {"Content-Type: text/plain; charset=utf-8", "Title: Skarvel: UNSAFE", "Priority: urgent",
          "Tags: warning", "Authorization: Bearer tk_1"}, text},
        {target("notify.p=pushover:uK\nnotify.p.token=aT\nnotify.p.priority=2"), unsafe,
         "https://api.pushover.net/1/messages.json", {"Content-Type: application/x-www-form-urlencoded"},
         form + "2&retry=60&expire=3600"},
        {target("notify.p=pushover:uK\nnotify.p.token=aT\nnotify.p.url=http://proxy/m"), summary,
         "http://proxy/m", {"Content-Type: application/x-www-form-urlencoded"}, form + "0"},
        {target("notify.g=gotify:https://g.lan\nnotify.g.token=AbC"), unsafe, "https://g.lan/message",
         {"Content-Type: application/json", "X-Gotify-Key: AbC"},
         R"({"title":"Skarvel: UNSAFE","message":"UNSAFE: CLOUDY? Sky -5.0 °C","priority":8})"},
        {target("notify.w=webhook:https://ha/api/webhook/x"), summary, "https://ha/api/webhook/x",
         {"Content-Type: application/json"},
         R"({"event":"summary","time":"2026-12-09T04:10:21Z","safe":false,"reason":"CLOUDY",)"
         R"("state":"CLOUDY","cloudCover":null,"sky":-5.0,"ambient":4.0,"title":"Skarvel: UNSAFE",)"
         R"("message":"UNSAFE: CLOUDY? Sky -5.0 °C","night":{"evening":"2026-12-08","lines":60,)"
         R"("hoursSafe":7.50,"longestSafeHours":4.25,"changes":3,"meanCover":12.3}})"},
        {target("notify.m=mail:o@site.org\nnotify.m.smtp=smtp://mx:587\nnotify.m.from=s@site.org"), unsafe,
         "smtp://mx:587", {},
         "Date: Wed, 09 Dec 2026 04:10:21 +0000\r\nFrom: <s@site.org>\r\nTo: <o@site.org>\r\n"
         "Subject: Skarvel: UNSAFE\r\nMessage-ID: <m1@skarvel>\r\nMIME-Version: 1.0\r\n"
         "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + text + "\r\n"},
    };
    // clang-format on
    for (const auto& [t, message, url, headers, body] : rows) {
        const NotifyRequest r = buildRequest(t, message, "m1@skarvel");
        EXPECT_EQ(std::tie(r.url, r.headers, r.body), std::tie(url, headers, body));
    }
    const NotifyRequest login = buildRequest(
        target("notify.m=mail:o@x\nnotify.m.smtp=smtp://mx\nnotify.m.from=s@x\nnotify.m.user=u\n"
               "notify.m.password=pw"),
        unsafe, "id");
    EXPECT_EQ(
        std::tie(login.from, login.to, login.user, login.password, login.requireTls, login.mail),
        std::make_tuple("s@x", "o@x", "u", "pw", true, true));
}

TEST(Notifier, AFlappingHourFoldsToOneMessagePerQuietPeriodWithTheLatestLast) {
    Driven run("notify.w=webhook:https://h/x\nsafeDelayMinutes=0\n");
    // Unsafe at start is no news; then it turns every 2 minutes for 50 and stays safe.
    for (int minute = 0; minute < 90; ++minute)
        for (int i = 0; i < 6; ++i) run.cycle(minute >= 10 && (minute % 4 < 2 || minute >= 60));
    std::vector<std::pair<long, bool>> sent;
    for (const auto& s : run.sender.sent)
        sent.emplace_back((s.at - run.state.startedUtc).count(),
                          s.request.body.find("\"safe\":true") != std::string::npos);
    const std::vector<std::pair<long, bool>> want = {
        {720, true}, {1620, false}, {2640, true}, {3540, false}, {4440, true}};  // s
    EXPECT_EQ(sent, want);
    EXPECT_THAT(
        run.bodies()[0],
        HasSubstr(R"({"event":"safe","time":"2026-12-08T12:12:00Z","safe":true,"reason":"CLEAR",)"
                  R"("state":"CLEAR","cloudCover":87,"sky":-5.3,"ambient":4.5,)"
                  R"("title":"Skarvel: SAFE","message":"SAFE: CLEAR. Cloud cover 87 %. )"
                  R"(Sky -5.3 °C, ambient 4.5 °C.")"));
    EXPECT_THAT(run.sender.sent[1].request.body,
                HasSubstr("The verdict changed 7 times since the last message."));
}

TEST(Notifier, TroubleOncePerOutageAndOnceWhenOverAndTheHeartbeatWhileReadingsCome) {
    Driven run(
        "notify.w=webhook:https://h/x\nnotify.s=webhook:https://h/safe-only\nnotify.s.events=safe\n"
        "troubleMinutes=5\nheartbeatUrl=https://hc/1\nheartbeatMinutes=1\nstaleSeconds=100\n");
    for (int i = 0; i < 40; ++i) run.cycle(false, false);  // no reading since start
    for (int i = 0; i < 3; ++i) run.cycle(false);
    for (int i = 0; i < 29; ++i) run.cycle(false, false);  // 290 s: short of the limit
    for (int i = 0; i < 40; ++i) run.cycle(false, true, "/obs/safety.json: Disk full");
    run.cycle(false);
    run.cycle(false, true, "/obs/status.txt: Disk full"), run.cycle(false);
    std::vector<std::string> events;
    std::vector<long> beats;  // while the last reading is fresh, once a minute
    for (const auto& s : run.sender.sent) {
        if (s.request.get && s.request.url == "https://hc/1")
            beats.push_back((s.at - run.state.startedUtc).count());
        else
            events.push_back(std::to_string((s.at - run.state.startedUtc).count()) + " " +
                             s.request.url + " " +
                             s.request.body.substr(0, s.request.body.find(",\"time\"")));
    }
    EXPECT_EQ(beats, (std::vector<long>{400, 460, 520, 720, 780, 840, 900, 960, 1020, 1080, 1140}));
    // clang-format off
    EXPECT_THAT(events, ElementsAre(R"(300 https://h/x {"event":"trouble")", R"(400 https://h/x {"event":"recovered")",
                                    R"(720 https://h/x {"event":"trouble")", R"(1120 https://h/x {"event":"recovered")",
                                    R"(1130 https://h/x {"event":"trouble")", R"(1140 https://h/x {"event":"recovered")"));
    // clang-format on
    const auto body = [&](int i) { return run.sender.sent[std::size_t(i)].request.body; };
    EXPECT_THAT(body(0), HasSubstr(R"("title":"Skarvel: no readings","message":"The sensor has )"
                                   "not answered: no reading for 5 minutes."));
    EXPECT_THAT(body(2), HasSubstr("The sensor answers again after 6 minutes"));
    EXPECT_THAT(body(6), HasSubstr("cannot write its files: /obs/safety.json: Disk full"));
    // With staleSeconds=0 beats go on while the last reading is 120 s old at most, with 1 while
    // it is the cycle's own; a beat under way is pending.
    for (const auto& [stale, beats] : {std::pair("0", 3u), std::pair("1", 1u)}) {
        Driven quiet("heartbeatUrl=https://hc/1\nheartbeatMinutes=1\nstaleSeconds=" +
                     std::string(stale));
        quiet.cycle(false);
        for (int i = 0; i < 18; ++i) quiet.cycle(false, false);
        EXPECT_EQ(quiet.sender.sent.size(), beats) << stale;
        quiet.sender.answer.reset();
        quiet.cycle(false);
        EXPECT_EQ(quiet.notifier.pending(), 1u);
    }
}

TEST(Notifier, TheSummaryAtItsLocalTimeAcrossChangesOfTheClock) {
    // summaryTime, local time at the first cycle, the local clock's steps (s per cycle of 10 s
    // of real time, at the given cycle), the cycles, the local times summaries were sent at and
    // what the last said.
    using Step = std::pair<int, int>;
    const local_seconds d = local_days{2026y / 3 / 29};
    // clang-format off
    const std::tuple<const char*, local_seconds, std::vector<Step>, int, std::vector<local_seconds>,
                     std::vector<std::string>> rows[] = {
        {"08:00", d + 8h + 1min, {}, 17400, {d + 24h + 8h, d + 48h + 8h},
         {"The night of 29 March: safe for 1.0 h, the longest safe stretch 1.0 h, the verdict "
          "changed 1 time.\""}},
        // Spring forward: 02:30 never comes, the summary does at 03:00.
        {"02:30", d + 1h + 59min, {{6, 3610}}, 60, {d + 3h},
         {R"({"event":"summary","time")", R"("safe":true,"reason":"CLEAR")",
          "Skarvel: the night of 28 March\",\"message\":\"The night of 28 March: safe for 7.5 h, the longest safe "
          "stretch 4.2 h, the verdict changed 3 times, mean cloud cover 12 %.\"",
          R"("night":{"evening":"2026-03-28","lines":60,)"}},
        // Fall back: 02:30 comes twice, the summary once.
        {"02:30", d + 2h + 29min, {{12, -3590}}, 720, {d + 2h + 30min}, {}},
        // A clock a day ahead gives one summary, not two.
        {"08:00", d + 9h, {{3, 2 * 86400}}, 30, {d + 48h + 9h + 20s},
         {"No readings were logged in the night of 30 March."}},
    };
    // clang-format on
    for (const auto& [time, start, steps, cycles, want, said] : rows) {
        Driven run(
            std::string("notify.w=webhook:https://h/x\nnotify.w.events=summary\nsummaryTime=") +
                time,
            start);
        std::vector<local_seconds> sent;
        for (int i = 0; i < cycles; ++i) {
            for (const auto& [at, step] : steps)
                if (i == at) run.local += seconds(step - 10);
            const auto before = run.sender.sent.size();
            const local_seconds now = run.local;
            run.cycle(true);
            if (run.sender.sent.size() > before) sent.push_back(now);
        }
        EXPECT_EQ(sent, want) << time;
        for (const std::string& text : said)
            EXPECT_THAT(run.bodies(), Contains(HasSubstr(text))) << text;
    }
}

TEST(Notifier, RetriesBackOffForAnHourReportOnceAndNeverShowASecret) {
    Driven run(
        "notify.n=ntfy:https://n/t\nnotify.n.token=s3cret\nsafeDelayMinutes=0\n"
        "notifyQuietMinutes=0\nheartbeatUrl=https://hc/ping/k3y\nheartbeatMinutes=5\n");
    const auto tries = [&] {
        std::vector<long> t;
        for (const auto& s : run.sender.sent)
            if (s.request.url == "https://n/t")
                t.push_back((s.at - run.state.startedUtc).count() - 10);
        return t;
    };
    run.sender.answer = NotifyAnswer{0, "Could not resolve host: n (s3cret https://hc/ping/k3y)"};
    run.cycle(false);
    // Safe from 10 s on, but for one cycle at 1010 s: the latest verdict waits alone.
    for (int i = 0; i < 600; ++i) run.cycle(i != 100);
    // 30 s doubling to 15 min, and given up once the message is an hour old.
    EXPECT_EQ(tries(), (std::vector<long>{0, 30, 90, 210, 450, 930, 1830, 2730, 3630, 4530}));
    run.sender.answer = NotifyAnswer{200};
    for (int i = 0; i < 30; ++i) run.cycle(false);
    // After a recovery the back-off starts again from 30 s; a refusal is not tried again.
    run.sender.answer = NotifyAnswer{503, "", "{\"errors\":\r\n[\"busy\"]}"};
    for (int i = 0; i < 4; ++i) run.cycle(true);
    EXPECT_EQ(tries().back() - tries().end()[-2], 30);
    run.sender.answer = NotifyAnswer{400};
    for (int i = 0; i < 31; ++i) run.cycle(true);
    EXPECT_EQ(run.notifier.pending(), 0u);
    EXPECT_THAT(
        run.services.messages,
        ElementsAre("heartbeatUrl: the beat failed: Could not resolve host: n (… …); the "
                    "next is tried in 5 minutes",
                    "notify.n (ntfy): Could not resolve host: n (… …); it is tried again "
                    "with back-off for an hour",
                    "notify.n: 1 messages given up after an hour of failures",
                    "notify.n: messages get through again", "heartbeatUrl: beats get through again",
                    "notify.n (ntfy): the server answered 503: {\"errors\":  [\"busy\"]}; it is "
                    "tried again with back-off for an hour",
                    "heartbeatUrl: the beat failed: the server answered 400; the next is tried in "
                    "5 minutes"));
    // Given up together: a verdict and the files' trouble, that one an hour old to the second,
    // while their recovery, 10 s younger, is tried on.
    Driven hour("notify.n=ntfy:https://n/t\nsafeDelayMinutes=0\nnotifyQuietMinutes=0\n");
    hour.sender.answer = NotifyAnswer{0, "down"};
    for (int i = 0; i < 4; ++i) hour.cycle(i > 0);
    hour.cycle(true, true, "/obs/f: Disk full");
    for (int i = 0; i < 362; ++i) hour.cycle(true);
    EXPECT_THAT(hour.services.messages,
                ::testing::Contains("notify.n: 2 messages given up after an hour of failures"));
    // Unanswered, a target keeps the message under way and the 15 newest; a verdict drops only
    // the verdict waiting. The files' trouble and the verdicts in turn, and an unsafe one urgent.
    run.sender.answer.reset();
    const auto before = run.sender.sent.size();
    for (int i = 0; i < 24; ++i) run.cycle(i < 12, true, i % 2 ? "" : "/obs/f: Disk full");
    EXPECT_EQ(run.notifier.pending(), 16u);
    while (!run.sender.held.empty()) {
        auto done = std::move(run.sender.held.front());
        run.sender.held.erase(run.sender.held.begin());
        done(NotifyAnswer{200});
    }
    std::string held;
    for (auto s = run.sender.sent.begin() + long(before); s != run.sender.sent.end(); ++s) {
        const auto& h = s->request.headers;  // type, title, priority, tags if any, token
        held += h[1].substr(16) + " " + h[2].substr(10) + " " +
                (h.size() == 5 ? h[3].substr(6) + " " : "");
    }
    const std::string pair = "files cannot be written default warning files written again default ";
    std::string want = "files cannot be written default warning " + pair + "UNSAFE urgent warning ";
    for (int i = 0; i < 6; ++i) want += pair;
    EXPECT_EQ(held, want);
}

TEST(Notifier, ATestMessageToEveryTargetAndTheHeartbeat) {
    Driven run(
        "notify.w=webhook:https://h/x\nnotify.m=mail:o@x\nnotify.m.smtp=smtp://mx\n"
        "notify.m.from=s@x\nheartbeatUrl=https://hc/2\n");
    run.sender.answer = NotifyAnswer{404};  // a mail server's answer is its own
    std::vector<std::string> said;
    run.notifier.test(run.utc, [&](const std::string& name, const std::string& what, bool ok) {
        said.push_back(name + " " + what + (ok ? "" : " !"));
    });
    EXPECT_THAT(said, ElementsAre("notify.w the server answered 404 !", "notify.m delivered",
                                  "heartbeatUrl the server answered 404 !"));
    EXPECT_THAT(run.bodies()[0], HasSubstr(R"("event":"test","time":"2026-12-08T12:00:00Z")"));
    const NotifyRequest& beat = run.sender.sent.back().request;
    EXPECT_TRUE(beat.get && beat.url == "https://hc/2");
}
