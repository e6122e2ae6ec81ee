"""Drives the waiters' phone page in headless Chromium, as a waiter would on a 360-pixel-wide phone.

Usage: phone_page.py <page address> <folder for screenshots> [scenario]
Signs in as Sara (PIN 1234), orders a coffee with a note and a sandwich for table 12 (reading the order sheet's
total), checks the confirmation, then looks at the page in Arabic. Saves a screenshot after every step and prints what
the page confirmed as JSON.

With "lost-answer", the address is a proxy that loses the answer to the first order: Sara sends two coffees, reads
that the till cannot be reached, and no longer once the page has sent them again by itself; adds a sandwich and sends
again.

With "held", the address is a proxy that loses the answer to every order sent under Sara's sign-in: Sara sends two
coffees and signs out while the order waits; Omar (PIN 9999) signs in on the same phone, finds the order held with
Send and Discard, looks at a table and the floors (the order stays held, nothing sends it), and sends it. Then an
order of his own left waiting from four hours ago is held when the page opens, and he discards it; written back by a
page of the earlier version, it stays discarded. One that never left the phone, the till having ended his sign-in, is
held too, once he signs in again.

With "clock-slow", "clock-fast" and "clock-future", the phone's clock is off and the script asks the test to act on
the till: it prints "@" and a command ("stop", "start" again on the same port, "advance <hours>" of the till's clock,
"new-session": the cashier closes the till's session and opens the next, "close-session" and "open-session"; of the
proxy between the phone and the till: "cut-orders" and "pass-orders", "cut-all" and "pass-all" (every request),
"lose-answers" and "answers-through", "hold-order", "held-open" (the browser still waits on it),
"new-session-while-held") and reads the test's "ok" before it goes on. The page's monotonic clock stands still
throughout, so the ages it shows are those of the till's clock, which only the test moves (and the sales engine by a
second at each of its readings).
- clock-slow: Sara's coffee reaches the till but every answer to her sign-in is lost; she signs out. Eight days pass on
  the till, which restarts, and the phone's clock is then two days slow. The order is held with its age by the till's
  time; asked about once, the till does not have it, and it is left without Send; sent all the same, it is refused.
- clock-future: the phone's clock is two days fast. The Wi-Fi drops as Sara sends a sandwich, and the till stops and
  starts again: the order sheet closes and the sign-in list says that the till asks for her sign-in. Thirteen hours
  pass on the till and the phone's clock is set right, so the order's phone time lies ahead: held without Send, and
  refused by the till. Then the till's clock is set back a day: the order's stamp lies ahead of the till, and is
  refused too.
- clock-fast: the Wi-Fi drops as Sara sends a water, and the till stops and starts again; the cashier closes the
  session and opens the next, and the phone's clock is two days fast. The water is held as of an earlier service,
  without Send. Two coffees of the new service are held after the till signs her out before each leaves the phone: a
  double tap on the first one's Discard removes it alone, Undo brings it back, and both are sent. The water, sent all
  the same, is refused.

The phone's clock right, the script also acts on the till in these:
- session-change: the session changes while table 12 is open; a coffee keyed then lands. A sandwich leaves the phone
  as the session changes again (the proxy holds it meanwhile); refused, it stays a card that offers only Discard.
- morning: no session is open; the coffee sent stays a card of its table with the till's reason. The session opens,
  the sentence goes, and the card sent from the same screen lands.
- lost-session: the coffee's answers are lost; the session changes, and back on the tables the page asks the till
  about it, which has it: the page says it is on the bill. Then an order kept by an earlier version of the page.
- two-tabs: each of two tabs sends an order as the Wi-Fi drops; the first tab is closed, and once the Wi-Fi is back the
  second sends both.

- slow-read: the table's reading at Send is held back while the waiter goes back to the garden's table 3 and keys a
  sandwich there; the coffee lands on table 12, said on table 3's screen, and the sandwich is sent from table 3.
- refused-tabs (two tabs without Web Locks): a waiting order of table 12, sent again while the office pauses the till,
  is refused while the waiter is on table 3: a card of table 12, after a reload and in the other tab too; once the
  office resumes the card says so; sent from the first tab, it shows as waiting in the second, which is asked to send
  it again while the first's send is held.
- stale-tab: a tab idle since before the session opened is asked to send a fresh order whose send is held and whose
  answer is lost; the order then lands.
- never-sent-old: an order whose sign-in ended at Send, young and then thirteen hours old by the till.
- storage: site data blocked, then storage full, then two damaged kept orders beside a readable one.
- closed-service: an order refused as its session closes; the next session opens an hour later.
- dead-spot: table 12 is read in a session; the Wi-Fi drops entirely, and Send is tapped; the session closes and the
  next opens; the Wi-Fi comes back.
- morning-away: two orders keyed before any session opens (one refused, one that never left the phone); the page is
  closed while a session opens and closes, and opened again in the next.
- morning-late: an order keyed before the session opens reaches the till just after it opened.
- hanging: table 12's order hangs unanswered while the waiter sends a sandwich from table 3.
- other-tab: two tabs without Web Locks; each says something of an order that the other tab puts on the bill.
- frozen-tab, clock-jump, late-reading, closed-tab, damaged-count, bad-gateway: see each.
- paid-bill: a coffee for table 12's guests keyed in a dead spot; they pay ("pay-table"), new guests' bill is opened at
  the till ("new-guests"), the Wi-Fi comes back; the script has the test "note" what the till holds, then sends it as
  a new order, confirmed.
- slept-close: the session closes while the page's clock stands still; a coffee keyed then, and sent once a session
  opens.
- previous-page, previous-order: the page of the version before this one (served at "/previous.html") in a tab beside
  this one, each keying an order the other must not send on its own.
- table-session: the table's bill is paid and the session changes while the phone sleeps on the table's screen.
- earlier-refusal: a waiting coffee sent again in the background as the session changes, and refused.
- slow-pictures: every read 1 to 2.5 s late ("delay-reads"), a fresh phone sends at once.
- other-version: a tab of another version of this page (served at "/previous.html") hears the till's version and
  loads the till's page; a coffee kept by that version waits there as a card.
- old-page-bill, old-page-session: a page from before the versions (served at "/previous.html") alone in the tab keys a
  coffee for table 12 in a dead spot; its guests pay and new guests' bill is opened ("pay-table", "new-guests"), or the
  session changes; the Wi-Fi comes back, the page sends it again by itself ("await-order": until an order reached the
  till) and shows the till's refusal; the test "note"s what the till holds, and today's page opened in the tab shows
  the order's card.
- standing-table: table 12's screen stands open, a search being typed, while the session changes: the bill goes by
  itself, and the search stays as it is typed.
- moved-bill: the order leaves the phone (the proxy holds it) while the cashier moves table 12's bill to table 3
  ("move-bill").
- stuck-version: the till serves a page of another version than its answers name ("stale-page": the proxy serves the
  page of "/previous.html" at "/" too): the tab reloads once, then says so.

With "evening", four phones send orders through lost answers and a restart of the till (see evening()).

With "misdirected", the phone opens the till by the name "till.lan" (the browser resolves it to the page's address),
reads the address the till names, follows it and finds the waiters there.
"""

import json
import os
import sys
import time

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ready
from selenium.webdriver.support.ui import WebDriverWait


def has_class(wait, element_id, name):
    """Waits until the element shown under that id carries the class; the page may draw itself again while it is
    read."""
    def read(driver):
        try:
            return name in (driver.find_element(By.ID, element_id).get_attribute("class") or "")
        except (NoSuchElementException, StaleElementReferenceException):
            return False
    return wait.until(read)


def text_of(wait, element_id):
    """The text of the element shown under that id; the page may draw itself again while it is read."""
    def read(driver):
        try:
            element = driver.find_element(By.ID, element_id)
            return element.text if element.is_displayed() else False
        except (NoSuchElementException, StaleElementReferenceException):
            return False
    return wait.until(read)


DAY_MS = 24 * 3600 * 1000

# The keys of the orders the page keeps, and those an earlier version of it kept its orders under, that are set.
STORED_ORDERS = """
  return Object.keys(localStorage).filter(function (key) {
    return key.indexOf('zarvo.waiter.order.') === 0 || key === 'zarvo.waiter.unsent' || key === 'zarvo.waiter.held';
  }).sort();
"""

# Replaces the page's Date with one that runs the given milliseconds off the real clock, as a phone whose clock is wrong.
PHONE_CLOCK = """
(function () {
  var offset = %d, Real = Date;
  function Phone(a, b, c, d, e, f, g) {
    if (!(this instanceof Phone)) return new Real(Real.now() + offset).toString();
    switch (arguments.length) {
      case 0: return new Real(Real.now() + offset);
      case 1: return new Real(a);
      default: return new Real(a, b, c === undefined ? 1 : c, d || 0, e || 0, f || 0, g || 0);
    }
  }
  Phone.prototype = Real.prototype;
  Phone.now = function () { return Real.now() + offset; };
  Phone.parse = Real.parse;
  Phone.UTC = Real.UTC;
  window.Date = Phone;
})();
"""


# Stops the page's monotonic clock, which carries the till's time forward between the till's answers: the ages the page
# shows are then those of the till's clock alone, which the test sets, and a slow run reads the same ages.
PAGE_CLOCK = """
(function () {
  var at = performance.now();
  performance.now = function () { return at; };
})();
"""


# Takes the browser's Web Locks away, as on a page served over plain HTTP (a phone on the till's Wi-Fi).
NO_LOCKS = "delete Navigator.prototype.locks;"

# Site data blocked in the browser's settings: reading the storage fails.
BLOCKED_STORAGE = """
Object.defineProperty(window, 'localStorage', {configurable: true, get: function () {
  throw new DOMException("Failed to read the 'localStorage' property from 'Window': Access is denied for this document.",
                         'SecurityError');
}});
"""

# Fills the page's storage until not one more key fits.
FILL_STORAGE = """
var i = 0;
for (var size = 1 << 20; size >= 1; size = Math.floor(size / 2)) {
  for (;;) {
    try { localStorage.setItem('zz.filler.' + i, 'x'.repeat(size)); i++; } catch (e) { break; }
  }
}
"""

# Two orders whose stored text is damaged (cut short, and of the wrong shape), and one never sent that can be read.
DAMAGED_ORDERS = """
localStorage.setItem('zarvo.waiter.order.cut-short',
  '{"version":2,"uuid":"cut-short","table":{"id":5,"number":12},"items":[{"name":"Coffee","qty":1');
localStorage.setItem('zarvo.waiter.order.wrong-shape', '{"version":2,"uuid":"wrong-shape","table":null,"items":5}');
localStorage.setItem('zarvo.waiter.order.readable', JSON.stringify({
  version: 2, uuid: 'readable', table: {id: 6, number: 3}, waiter: 21, waiterName: 'Sara', made: 1, mark: 0,
  held: true, neverSent: true, keyed: null, keyedService: null,
  body: {uuid: 'readable', table_id: 6, lines: [{product_id: 12, qty: 1, note: null}]},
  items: [{id: 12, name: 'Water', price: 2.2, taxes: [], qty: 1, note: ''}]}));
"""

def till(command):
    """Asks the test to act on the till, and waits until it has."""
    print("@" + command, flush=True)
    answer = sys.stdin.readline().strip()
    if answer != "ok":
        raise RuntimeError("the till did not " + command + ": " + answer)


def new_driver(scenario=""):
    """Headless Chromium as a 360-pixel-wide phone, with the page's monotonic clock stopped."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-first-run", "--disable-extensions", "--disable-background-networking",
                     "--lang=en-US"):
        options.add_argument(argument)
    if scenario == "misdirected":
        # A router's name for the till, as its DNS would give it.
        options.add_argument("--host-resolver-rules=MAP till.lan 127.0.0.1")
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": 360, "height": 760, "pixelRatio": 2.0, "touch": True},
        "userAgent": "Mozilla/5.0 (Linux; Android 13) Mobile"})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_CLOCK})
    return driver


class Tools:
    """A waiter's hands on one phone: taps, looks, screenshots (named with the prefix) and the sign-in."""

    def __init__(self, driver, address, folder, prefix="", quiet=False):
        self.driver, self.address, self.folder, self.prefix = driver, address, folder, prefix
        # A quiet phone keeps no screenshots of its sign-ins.
        self.quiet = quiet
        # The page draws parts of itself again as answers come in: an element found a moment ago may be gone by the
        # time it is looked at, which a wait takes as "not yet" rather than a failure.
        self.wait = WebDriverWait(driver, 20, ignored_exceptions=(StaleElementReferenceException,))
        self.step = 0
        self.clock = None

    def phone_clock(self, offset_ms):
        """Sets the phone's clock that far off from the next page load on."""
        if self.clock is not None:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": self.clock})
        self.clock = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                                 {"source": PHONE_CLOCK % offset_ms})["identifier"]

    def shot(self, name):
        self.step += 1
        self.driver.save_screenshot(os.path.join(self.folder, "%s%02d-%s.png" % (self.prefix, self.step, name)))

    def click(self, element_id):
        # The page may draw itself again between finding a button and clicking it (an answer came in).
        for attempt in range(5):
            try:
                element = self.wait.until(ready.element_to_be_clickable((By.ID, element_id)))
                # Scrolled to the middle, as a thumb would, out from under the bar at the bottom.
                self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
                element.click()
                return
            except StaleElementReferenceException:
                if attempt == 4:
                    raise

    def visible(self, element_id):
        return self.wait.until(ready.visibility_of_element_located((By.ID, element_id)))

    def sign_in(self, waiter="21", pin="1234", load=True):
        if load:
            self.driver.get(self.address)
        self.visible("waiter-" + waiter)
        if not self.quiet:
            self.shot("waiters")
        self.click("waiter-" + waiter)
        self.visible("pin-1")
        for digit in pin[:2]:
            self.click("pin-" + digit)
        if not self.quiet:
            self.shot("pin")
        for digit in pin[2:]:
            self.click("pin-" + digit)
        self.click("pin-ok")
        self.visible("table-5")


def main():
    address, folder = sys.argv[1], sys.argv[2]
    scenario = sys.argv[3] if len(sys.argv) > 3 else ""
    os.makedirs(folder, exist_ok=True)
    driver = new_driver(scenario)
    tools = Tools(driver, address, folder)
    wait, click, visible, shot, sign_in = tools.wait, tools.click, tools.visible, tools.shot, tools.sign_in
    phone_clock = tools.phone_clock

    try:
        if scenario == "evening":
            print(json.dumps(evening(tools, folder), ensure_ascii=False))
            return
        if scenario == "misdirected":
            print(json.dumps(misdirected(driver, address, click, visible, shot), ensure_ascii=False))
            return
        if scenario in Phone.SCENARIOS:
            phone = Phone(driver, wait, click, visible, shot, sign_in, phone_clock, address)
            print(json.dumps(getattr(phone, scenario.replace("-", "_"))(), ensure_ascii=False))
            return
        sign_in()
        if len(sys.argv) > 3 and sys.argv[3] == "lost-answer":
            print(json.dumps(lost_answer(driver, wait, click, visible, shot), ensure_ascii=False))
            return
        if len(sys.argv) > 3 and sys.argv[3] == "held":
            print(json.dumps(held(driver, wait, click, visible, shot, sign_in), ensure_ascii=False))
            return
        result = {"tables": [e.text for e in driver.find_elements(By.CSS_SELECTOR, "button.table")]}
        shot("tables")

        click("table-5")
        visible("product-10")
        shot("catalogue")
        click("product-10")
        click("product-11")
        wait.until(lambda d: "2" in d.find_element(By.ID, "review").text)
        shot("two-products")

        click("review")
        note = visible("line-0-note")
        note.send_keys("No sugar, extra hot")
        shot("note")
        result["sheet_total"] = driver.find_element(By.ID, "sheet-total").text
        result["sheet_lines"] = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#sheet .line .lprice")]
        click("send")
        confirmed = visible("confirm-order")
        result["order"] = confirmed.text
        result["total"] = driver.find_element(By.ID, "confirm-total").text
        result["kitchen"] = driver.find_element(By.ID, "confirm-kitchen").text
        shot("confirmation")

        click("lang")
        wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "rtl")
        shot("confirmation-ar")
        click("to-tables")
        visible("table-5")
        has_class(wait, "table-5", "busy")
        result["tables_ar"] = [e.text for e in driver.find_elements(By.CSS_SELECTOR, "button.table")]
        shot("tables-ar")
        click("table-5")
        visible("bill")
        result["bill_ar"] = driver.find_element(By.ID, "bill").text
        shot("bill-ar")
        click("product-13")
        click("review")
        visible("send")
        shot("order-ar")
        result["dir"] = driver.find_element(By.TAG_NAME, "html").get_attribute("dir")
        result["width"] = driver.execute_script("return document.documentElement.scrollWidth")
        print(json.dumps(result, ensure_ascii=False))
    except Exception:
        shot("failure")
        tell_tabs(driver)
        raise
    finally:
        driver.quit()


TAB_STATE = """
  return {url: location.href, visibility: document.visibilityState, focus: document.hasFocus(),
          view: (document.getElementById('view') || document.body).innerText.slice(0, 600),
          sheet: (document.getElementById('sheet') || {innerText: ''}).innerText.slice(0, 600),
          stored: Object.keys(localStorage).filter(function (key) { return key.indexOf('zarvo.waiter.') === 0; })};
"""


def tell_tabs(driver):
    """What each tab of the phone showed when a scenario failed, for the test's log."""
    for handle in driver.window_handles:
        try:
            driver.switch_to.window(handle)
            sys.stderr.write("tab %s: %s\n" % (handle[-6:], json.dumps(driver.execute_script(TAB_STATE),
                                                                         ensure_ascii=False)))
        except Exception as problem:  # a tab that cannot say: its failure is the news
            sys.stderr.write("tab %s: %s\n" % (handle[-6:], problem))


def lost_answer(driver, wait, click, visible, shot):
    click("table-5")
    visible("product-10")
    click("product-10")
    click("product-10")
    wait.until(lambda d: "2" in d.find_element(By.ID, "review").text)
    click("review")
    click("send")
    # The till stored the order, but its answer was lost: the page shows the order as waiting.
    visible("unsent-retry")
    result = {"unsent": text_of(wait, "unsent"), "message": text_of(wait, "message")}
    shot("answer-lost")
    click("sheet-close")
    # A few seconds later the page sends it again by itself, and the till answers it: the page no longer says that the
    # till cannot be reached.
    wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, "#view .unsent"))
    result["settled_message"] = text_of(wait, "message")
    shot("answer-settled")
    # The same in Arabic.
    click("lang")
    wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "rtl")
    shot("answer-lost-ar")
    click("lang")
    wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "ltr")
    click("product-11")
    click("review")
    visible("send")
    shot("sandwich-added")
    click("send")
    result["order"] = visible("confirm-order").text
    result["total"] = driver.find_element(By.ID, "confirm-total").text
    shot("confirmation")
    return result


def held(driver, wait, click, visible, shot, sign_in):
    click("table-5")
    visible("product-10")
    click("product-10")
    click("product-10")
    click("review")
    click("send")
    visible("unsent-retry")
    click("sheet-close")
    shot("sara-waiting")
    click("logout")
    sign_in("22", "9999", load=False)
    card = visible("held-0")
    result = {"held": card.text, "send": visible("held-0-send").text, "discard": visible("held-0-discard").text,
              "unsent_shown": len([e for e in driver.find_elements(By.ID, "unsent") if e.is_displayed()])}
    shot("held-for-omar")
    # Every answer from the till used to send a waiting order at once: the held one stays where it is.
    click("table-5")
    visible("product-10")
    visible("held-0")
    click("back")
    visible("table-5")
    visible("held-0")
    click("lang")
    wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "rtl")
    result["held_ar"] = visible("held-0").text
    shot("held-ar")
    click("lang")
    wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "ltr")
    result["still_held"] = len(driver.find_elements(By.ID, "held-0"))
    click("held-0-send")
    result["order"] = visible("confirm-order").text
    result["total"] = driver.find_element(By.ID, "confirm-total").text
    shot("held-sent")

    # An order of Omar's own that has waited since four hours ago.
    # (taken four hours ago by the till's time, in its open session)
    driver.execute_async_script("""
        var done = arguments[arguments.length - 1];
        fetch('/api/floors', {headers: {Authorization: 'Bearer ' + localStorage.getItem('zarvo.waiter.token')}})
          .then(function (r) { return r.json(); })
          .then(function (floors) {
            var taken = floors.till_time - 4 * 3600 * 1000;
            localStorage.setItem('zarvo.waiter.unsent', JSON.stringify({
              uuid: 'aged-order', table: {id: 5, number: 12}, waiter: 22, waiterName: 'Omar',
              service: floors.service, taken: taken,
              body: {uuid: 'aged-order', table_id: 5, lines: [{product_id: 11, qty: 1, note: null}],
                     service: floors.service, taken_at: taken},
              cart: [{id: 11, name: 'Sandwich', price: 10, taxes: [], qty: 1, note: ''}]}));
            done();
          });""")
    driver.refresh()
    visible("held-0")
    wait.until(lambda d: "taken" in text_of(wait, "held-0"))
    result["aged"] = text_of(wait, "held-0")
    result["aged_sends"] = len(driver.find_elements(By.ID, "held-0-send"))
    shot("aged-held")
    click("held-0-discard")
    visible("held-0-undo")
    result["stored_after_discard"] = driver.execute_script(STORED_ORDERS)
    shot("aged-discarded")
    # A page of the earlier version, open in another tab, writes the order back under its own key: it stays discarded.
    driver.execute_script("""
        localStorage.setItem('zarvo.waiter.held', JSON.stringify([{
          uuid: 'aged-order', table: {id: 5, number: 12}, waiter: 22, waiterName: 'Omar', held: true,
          body: {uuid: 'aged-order', table_id: 5, lines: [{product_id: 11, qty: 1, note: null}]},
          cart: [{id: 11, name: 'Sandwich', price: 10, taxes: [], qty: 1, note: ''}]}]));""")
    driver.refresh()
    visible("table-5")
    result["written_back"] = {"cards": len(driver.find_elements(By.CSS_SELECTOR, "[data-held-discard]")),
                              "stored": driver.execute_script(STORED_ORDERS)}

    # His sign-in ends on the till while he writes the next order: the till refuses it, and once he signs in again it
    # is held too.
    click("table-5")
    visible("product-11")
    click("product-11")
    click("review")
    visible("send")
    driver.execute_async_script("""
        var done = arguments[arguments.length - 1];
        fetch('/api/logout', {method: 'POST',
                              headers: {Authorization: 'Bearer ' + localStorage.getItem('zarvo.waiter.token')}})
          .then(function () { done(); }, function () { done(); });""")
    click("send")
    visible("waiter-22")
    shot("sign-in-ended")
    sign_in("22", "9999", load=False)
    result["refused"] = visible("held-0").text
    shot("refused-held")
    click("held-0-discard")
    visible("held-0-undo")
    return result


class Phone:
    """A waiter's phone against a till the test acts on (its clock off, in the "clock-" scenarios)."""

    SCENARIOS = ("clock-slow", "clock-fast", "clock-future", "session-change", "morning", "lost-session", "two-tabs",
                 "slow-read", "refused-tabs", "stale-tab", "never-sent-old", "storage", "closed-service", "frozen-tab",
                 "clock-jump", "late-reading", "closed-tab", "damaged-count", "bad-gateway", "dead-spot", "morning-away",
                 "morning-late", "hanging", "other-tab", "paid-bill", "slept-close", "previous-page", "previous-order",
                 "table-session", "earlier-refusal", "slow-pictures", "other-version", "old-page-bill",
                 "old-page-session", "standing-table", "moved-bill", "stuck-version", "answered-tab",
                 "checked-card")

    def __init__(self, driver, wait, click, visible, shot, sign_in, phone_clock, address):
        self.driver, self.wait, self.click, self.visible, self.shot = driver, wait, click, visible, shot
        self.sign_in, self.phone_clock, self.address = sign_in, phone_clock, address

    def text(self, element_id):
        return text_of(self.wait, element_id)

    def count(self, selector):
        return len(self.driver.find_elements(By.CSS_SELECTOR, selector))

    def stored_held(self):
        """The held orders the page keeps."""
        return self.driver.execute_script("""
            return Object.keys(localStorage).filter(function (key) { return key.indexOf('zarvo.waiter.order.') === 0; })
              .map(function (key) { return JSON.parse(localStorage.getItem(key)); })
              .filter(function (order) { return order.held; });""")

    def language(self, direction):
        """Switches the page's language (also from under an open order sheet, to picture it in the other)."""
        self.driver.execute_script("document.getElementById('lang').click()")
        self.wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == direction)

    def order(self, product, bill=False):
        """Opens table 12 (once its bill shows, with bill), puts the product in the order and opens the order sheet."""
        self.click("table-5")
        if bill:
            self.visible("bill")
        self.visible("product-%d" % product)
        self.click("product-%d" % product)
        self.click("review")
        self.visible("send")

    def send_while_the_till_is_down(self, product):
        """The order leaves the phone as the Wi-Fi drops, and the till stops; it starts again, knowing the phone no
        more."""
        self.order(product)
        till("cut-orders")
        self.click("send")
        self.visible("unsent-retry")
        till("stop")
        till("pass-orders")
        till("start")

    def signed_out(self, name, result):
        """The till has signed the phone out: the sign-in list alone, saying why. (The page sends the waiting order
        again a few seconds after it failed, and hears then that the till no longer knows the sign-in.)"""
        has_class(self.wait, "sheet", "hidden")
        self.visible("waiter-21")
        result[name] = {"message": self.text("message"), "sheet_open": self.driver.find_element(By.ID, "sheet").is_displayed(),
                        "sheet_shade": self.driver.find_element(By.ID, "sheetBg").is_displayed(),
                        "pin_pad": self.count("#pin-1")}

    def reload_at(self, offset_ms):
        self.phone_clock(offset_ms)
        self.driver.refresh()

    def held_card(self, index, result, name, shows=None):
        """What a held order's card shows once the till has said its session and time (its age follows the name), and
        has answered the order if the page put it to the till."""
        self.visible("held-%d-discard" % index)
        by = "held-%d-by" % index
        self.wait.until(lambda d: (shows in text_of(self.wait, by)) if shows else
                        ("، " in text_of(self.wait, by) or ", " in text_of(self.wait, by)))
        self.wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, "#held-%d[data-checking]" % index))
        result[name] = {"by": self.text(by), "hint": self.text("held-%d-hint" % index),
                        "sends": self.count("#held-%d-send" % index)}

    def send_anyway(self, index):
        """Sends the held order's body as it was, under the sign-in of now, past what the page offers."""
        return self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            var uuid = document.getElementById('held-' + arguments[0] + '-discard').getAttribute('data-held-discard');
            var order = JSON.parse(localStorage.getItem('zarvo.waiter.order.' + uuid));
            fetch('/api/order', {method: 'POST', body: JSON.stringify(order.body),
                                 headers: {'Content-Type': 'application/json',
                                           Authorization: 'Bearer ' + localStorage.getItem('zarvo.waiter.token')}})
              .then(function (r) { return r.json().then(function (b) { done({status: r.status, body: b}); }); },
                    function (e) { done({status: 0, body: String(e)}); });""", index)

    def clock_slow(self):
        result = {}
        self.phone_clock(0)
        self.sign_in()
        self.order(10)
        self.click("send")
        self.visible("unsent-retry")
        self.click("sheet-close")
        self.click("logout")
        self.visible("waiter-21")
        till("advance 192")
        till("stop")
        till("start")
        # Eight days later by the till; the phone's clock, two days slow, says six.
        self.reload_at(6 * DAY_MS)
        self.sign_in(load=False)
        self.held_card(0, result, "held")
        self.shot("eight-days-held")
        self.driver.find_element(By.ID, "lang").click()
        self.wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "rtl")
        self.held_card(0, result, "held_ar")
        self.shot("eight-days-held-ar")
        self.click("lang")
        result["sent_anyway"] = self.send_anyway(0)
        return result

    def clock_future(self):
        result = {}
        self.phone_clock(2 * DAY_MS)
        self.sign_in()
        self.send_while_the_till_is_down(11)
        self.shot("till-down")
        self.signed_out("signed_out", result)
        self.shot("signed-out")
        self.click("lang")
        self.wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "rtl")
        self.signed_out("signed_out_ar", result)
        self.shot("signed-out-ar")
        self.click("lang")
        self.wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "ltr")
        till("advance 13")
        # The phone's clock set right: the order's phone time lies two days ahead, less the thirteen hours.
        self.reload_at(0)
        self.sign_in(load=False)
        self.held_card(0, result, "held")
        self.shot("thirteen-hours-held")
        result["sent_anyway"] = self.send_anyway(0)
        # The till's clock set back a day: the order's stamp lies ahead of the till.
        till("advance -26")
        self.click("table-5")
        self.visible("product-10")
        self.click("back")
        self.held_card(0, result, "ahead", "cannot tell")
        result["ahead_sent_anyway"] = self.send_anyway(0)
        return result

    def clock_fast(self):
        result = {}
        self.phone_clock(0)
        self.sign_in()
        self.send_while_the_till_is_down(12)
        self.signed_out("signed_out", result)
        till("new-session")
        self.reload_at(2 * DAY_MS)
        self.sign_in(load=False)
        self.held_card(0, result, "earlier")
        # Two coffees of this service; the till signs her out before each reaches it.
        for _ in range(2):
            self.order(10)
            self.driver.execute_async_script("""
                var done = arguments[arguments.length - 1];
                fetch('/api/logout', {method: 'POST',
                                      headers: {Authorization: 'Bearer ' + localStorage.getItem('zarvo.waiter.token')}})
                  .then(function () { done(); }, function () { done(); });""")
            self.click("send")
            self.visible("waiter-21")
            self.sign_in(load=False)
        self.visible("held-2")
        self.held_card(1, result, "young")
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-1-send")))
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-2-send")))
        self.shot("three-held")

        # A hurried double tap on the first coffee's Discard.
        discard = self.driver.find_element(By.ID, "held-1-discard")
        self.driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", discard)
        next_discard = self.driver.execute_script(
            "return document.getElementById('held-2-discard').getBoundingClientRect().top")
        ActionChains(self.driver).move_to_element(discard).click().click().perform()
        self.visible("held-1-undo")
        result["double_tap"] = {
            "cards": self.count("[data-held-discard]"), "undo_places": self.count("[data-held-undo]"),
            "stored": len(self.stored_held()), "gone": self.text("held-1-gone"),
            "next_moved": self.driver.execute_script(
                "return document.getElementById('held-2-discard').getBoundingClientRect().top") - next_discard}
        self.shot("discarded-undo")
        self.click("lang")
        self.wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "rtl")
        result["gone_ar"] = self.text("held-1-gone")
        result["undo_ar"] = self.text("held-1-undo")
        self.shot("discarded-undo-ar")
        self.click("lang")
        self.wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "ltr")
        self.click("held-1-undo")
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-1-send")))
        result["undone"] = {"cards": self.count("[data-held-discard]"), "stored": len(self.stored_held())}

        orders = []
        for _ in range(2):
            self.click("held-1-send")
            orders.append(self.visible("confirm-order").text)
            self.click("to-tables")
            self.visible("table-5")
        result["orders"] = orders
        result["sent_anyway"] = self.send_anyway(0)
        result["left"] = self.count("[data-held-discard]")
        return result

    def session_change(self):
        result = {}
        self.sign_in()
        self.click("table-5")
        self.visible("product-10")
        # The cashier closes the session and opens the next while the table is open on the phone.
        till("new-session")
        self.click("product-10")
        self.click("review")
        self.visible("send")
        self.click("send")
        result["first"] = {"order": self.text("confirm-order"), "kitchen": self.text("confirm-kitchen")}
        self.shot("keyed-after-the-change")
        # The next order leaves the phone just as the cashier closes that session and opens another: the till refuses
        # it as of an earlier service, and the page reads the table again and sends it once more.
        self.click("add-more")
        self.visible("product-11")
        self.click("product-11")
        self.click("review")
        self.visible("send")
        till("hold-order")
        self.click("send")
        till("new-session-while-held")
        self.visible("held-0")
        self.wait.until(lambda d: "has closed" in text_of(self.wait, "held-0-hint"))
        result["second"] = {"message": self.text("message"), "hint": self.text("held-0-hint"),
                            "sends": self.count("#held-0-send"), "cart": self.text("review")}
        self.shot("keyed-in-a-closed-service")
        self.language("rtl")
        result["second_ar"] = self.text("held-0-hint")
        self.shot("keyed-in-a-closed-service-ar")
        self.language("ltr")
        self.click("sheet-close")
        self.click("back")
        self.visible("table-5")
        result["kept"] = {"held": self.count("#view [data-held-discard]"), "waiting": self.count("#view .unsent:not(.held)"),
                          "sends": self.count("#held-0-send")}
        return result

    def morning(self):
        result = {}
        till("close-session")
        self.sign_in()
        result["no_session"] = self.text("view")
        # Before the session opens, the till takes nothing: it says why, and the order stays a card of its table, with
        # Send; nothing goes back into the order being keyed.
        self.order(10)
        self.click("send")
        self.visible("held-0")
        result["refused"] = {"message": self.text("message"), "lines": self.count("[data-note]"),
                             "kept": self.count("#view .unsent"),
                             "card": self.text("held-0-hint")}
        self.shot("no-session")
        self.language("rtl")
        result["refused_ar"] = self.text("message")
        self.shot("no-session-ar")
        self.language("ltr")
        # The cashier opens the session; the waiter sends the card from the same screen, opened before it. The sentence
        # that no session is open goes once the till says one is.
        till("open-session")
        self.wait.until(lambda d: not d.find_elements(By.ID, "message"))
        self.click("sheet-close")
        self.click("held-0-send")
        result["order"] = self.text("confirm-order")
        self.shot("after-the-session-opened")
        return result

    def lost_session(self):
        result = {}
        self.sign_in()
        self.order(10)
        till("lose-answers")
        self.click("send")
        self.visible("unsent-retry")
        result["lost"] = self.text("message")
        self.click("sheet-close")
        # The cashier closes the session and opens the next; the tables bring the phone the new session.
        till("new-session")
        self.click("back")
        self.visible("table-5")
        # The coffee is of an earlier service now: before anything else the page puts it to the till, which has it.
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#held-0[data-checking]"))
        result["asking"] = self.text("held-0-hint")
        self.shot("asking-the-till")
        self.language("rtl")
        result["asking_ar"] = self.text("held-0-hint")
        self.shot("asking-the-till-ar")
        self.language("ltr")
        till("answers-through")
        self.wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, "#view [data-held-discard], #view .unsent"))
        result["answered"] = {"message": self.text("message"), "stored": self.driver.execute_script(STORED_ORDERS)}
        self.shot("on-the-bill")
        self.language("rtl")
        result["answered_ar"] = self.text("message")
        self.shot("on-the-bill-ar")
        self.language("ltr")
        # An order kept by an earlier version of the page, which stamped nothing: the page says so and puts it to the
        # till once, which does not have it.
        self.driver.execute_script("""
            localStorage.setItem('zarvo.waiter.held', JSON.stringify([{
              uuid: 'kept-by-an-earlier-page', table: {id: 5, number: 12}, waiter: 21, waiterName: 'Sara',
              body: {uuid: 'kept-by-an-earlier-page', table_id: 5, lines: [{product_id: 11, qty: 1, note: null}]},
              cart: [{id: 11, name: 'Sandwich', price: 9, taxes: [], qty: 1, note: ''}]}]));""")
        self.driver.refresh()
        self.held_card(0, result, "legacy", "earlier version")
        self.shot("kept-by-an-earlier-page")
        self.language("rtl")
        self.held_card(0, result, "legacy_ar", "نسخة سابقة")
        self.shot("kept-by-an-earlier-page-ar")
        self.language("ltr")
        return result

    def two_tabs(self):
        result = {}
        self.sign_in()
        self.click("table-5")
        self.visible("product-10")
        first = self.driver.current_window_handle
        # A second tab of the page on the same phone, signed in through the storage the tabs share.
        self.driver.switch_to.new_window("tab")
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_CLOCK})
        self.driver.get(self.address)
        self.click("table-5")
        self.visible("product-11")
        second = self.driver.current_window_handle
        # The Wi-Fi drops as each tab sends an order.
        till("cut-orders")
        self.driver.switch_to.window(first)
        self.click("product-10")
        self.click("review")
        self.visible("send")
        self.click("send")
        self.visible("unsent-retry")
        self.shot("first-tab-waiting")
        self.driver.switch_to.window(second)
        self.click("product-11")
        self.click("review")
        self.visible("send")
        self.click("send")
        self.visible("message")
        result["waiting"] = {"cards": self.count("#sheet .unsent"),
                             "stored": len(self.driver.execute_script(STORED_ORDERS))}
        self.shot("second-tab-waiting")
        # The first tab is closed; the Wi-Fi comes back, and the second tab sends what waits.
        self.driver.switch_to.window(first)
        self.driver.close()
        self.driver.switch_to.window(second)
        till("pass-orders")
        self.wait.until(lambda d: not d.execute_script(STORED_ORDERS))
        self.visible("confirm-order")
        self.shot("both-sent")
        return result

    def new_tab(self, *scripts):
        """A second tab of the page on the same phone (signed in through the storage the tabs share); gives its handle."""
        self.driver.switch_to.new_window("tab")
        for script in (PAGE_CLOCK,) + scripts:
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": script})
        self.driver.get(self.address)
        self.visible("table-5")
        return self.driver.current_window_handle

    def view_text(self):
        return self.driver.execute_script(
            "return document.getElementById('view').innerText + ' ' + document.getElementById('sheet').innerText")

    def slow_read(self):
        result = {}
        self.sign_in()
        self.order(10)
        # The table's reading is slow to come back (weak Wi-Fi): the waiter goes back meanwhile, opens the garden's table
        # 3 and keys a sandwich there.
        till("hold-table-read")
        self.click("send")
        till("await-held")
        self.click("sheet-close")
        self.click("back")
        self.shot("sending-table-12")
        result["sending"] = self.text("unsent")
        self.click("floor-2")
        self.click("table-6")
        self.visible("product-11")
        self.click("product-11")
        # The screen may be drawn again as it is read (table 3's reading comes in).
        self.wait.until(lambda d: "1" in text_of(self.wait, "review"))
        till("release")
        self.wait.until(lambda d: "is on the bill" in text_of(self.wait, "message"))
        result["message"] = self.text("message")
        result["heading"] = self.text("heading")
        result["review"] = self.text("review")
        self.driver.execute_script("window.scrollTo(0, 0)")
        self.shot("sent-while-on-table-3")
        self.language("rtl")
        result["message_ar"] = self.text("message")
        self.shot("sent-while-on-table-3-ar")
        self.language("ltr")
        self.click("review")
        self.click("send")
        result["second"] = {"order": self.text("confirm-order"), "heading": self.text("heading")}
        return result

    def refused_tabs(self):
        """Two tabs of a phone without Web Locks (a page on plain HTTP has none): they take turns by claims."""
        result = {}
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": NO_LOCKS})
        self.sign_in()
        result["locks"] = self.driver.execute_script("return typeof navigator.locks")
        first = self.driver.current_window_handle
        self.order(10)
        till("cut-orders")
        self.click("send")
        self.visible("unsent-retry")
        self.click("sheet-close")
        # The waiter moves on to the garden's table 3.
        self.click("back")
        self.click("floor-2")
        self.click("table-6")
        self.visible("product-11")
        second = self.new_tab(NO_LOCKS)
        self.visible("unsent-retry")
        # The office pauses the till; the Wi-Fi is back, and the order sent again in the background is refused.
        till("pause")
        till("pass-orders")
        self.driver.switch_to.window(first)
        # Sent again now (unless a tab's own retry came first).
        self.driver.execute_script("var b = document.getElementById('unsent-retry'); if (b && !b.disabled) b.click();")
        self.visible("held-0-send")
        result["declined"] = {"card": self.text("held-0"), "heading": self.text("heading"), "cart": self.text("review"),
                              "stored": len(self.stored_held())}
        self.shot("declined-on-table-3")
        self.language("rtl")
        result["declined_ar"] = self.text("held-0-hint")
        self.shot("declined-on-table-3-ar")
        self.language("ltr")
        # Reloaded (as a phone does to a background tab), the card is still there, of its table.
        self.driver.refresh()
        self.visible("held-0-send")
        result["reloaded"] = self.text("held-0")
        self.driver.switch_to.window(second)
        self.visible("held-0-send")
        result["other_tab"] = self.text("held-0")
        # The office resumes: once the till says so, the card no longer says that it is paused.
        till("resume")
        self.wait.until(lambda d: "no longer paused" in text_of(self.wait, "held-0-hint"))
        result["resumed"] = self.text("held-0-hint")
        self.shot("declined-resumed")
        # The waiter sends it from both tabs, the second while the first's send is under way.
        self.driver.switch_to.window(first)
        self.wait.until(lambda d: "no longer paused" in text_of(self.wait, "held-0-hint"))
        till("hold-order")
        self.click("held-0-send")
        till("await-held")
        # The other tab shows it waiting for the till as soon as the first sends it; sent again from there meanwhile, it
        # is left to the tab that sends it.
        self.driver.switch_to.window(second)
        self.visible("unsent-retry")
        result["second_tab"] = self.text("unsent")
        self.click("unsent-retry")
        self.shot("second-tab-waits")
        till("release")
        self.driver.switch_to.window(first)
        result["order"] = self.text("confirm-order")
        self.driver.switch_to.window(second)
        self.wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, "#view [data-held-discard]"))
        result["left"] = self.driver.execute_script(STORED_ORDERS)
        return result

    def stale_tab(self):
        result = {}
        till("close-session")
        self.sign_in()
        first = self.driver.current_window_handle
        # A second tab, left idle since before the session opened.
        second = self.new_tab()
        self.shot("idle-tab")
        till("open-session")
        self.driver.switch_to.window(first)
        # The tab hears at its next look at the till that the session is open, and the tables move up as the sentence
        # that none is goes: the waiter taps a table once they stand still.
        self.wait.until(lambda d: "no open session" not in d.find_element(By.ID, "view").text)
        self.order(10)
        # The send is slow to reach the till, and its answer is lost.
        till("hold-order")
        till("lose-answers")
        self.click("send")
        till("await-held")
        # The idle tab sees the order waiting, and is asked to send it again meanwhile.
        self.driver.switch_to.window(second)
        self.click("unsent-retry")
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#held-0") or
                        d.find_element(By.ID, "unsent-retry").is_enabled())
        result["idle_tab"] = self.view_text()
        self.shot("idle-tab-asked")
        till("release")
        till("answers-through")
        # Whichever tab sends it again next hears from the till that it has it.
        self.wait.until(lambda d: not d.execute_script(STORED_ORDERS))
        self.wait.until(lambda d: not d.find_elements(By.CSS_SELECTOR, "#view .unsent"))
        result["idle_tab_after"] = self.view_text()
        self.shot("idle-tab-settled")
        self.driver.switch_to.window(first)
        self.wait.until(lambda d: not [e for e in d.find_elements(By.CSS_SELECTOR, "#view .unsent, #sheet .unsent")
                                        if e.is_displayed()])
        result["first_tab_after"] = self.view_text()
        self.shot("first-tab-settled")
        return result

    def never_sent_old(self):
        result = {}
        self.sign_in()
        self.order(10)
        # The till ends the sign-in as Send is tapped: the coffee never reaches the till.
        self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            fetch('/api/logout', {method: 'POST',
                                  headers: {Authorization: 'Bearer ' + localStorage.getItem('zarvo.waiter.token')}})
              .then(function () { done(); }, function () { done(); });""")
        self.click("send")
        self.visible("waiter-21")
        self.sign_in(load=False)
        self.held_card(0, result, "young")
        # Thirteen hours later by the till.
        till("advance 13")
        self.click("table-5")
        self.visible("product-10")
        self.click("back")
        self.held_card(0, result, "old", "13 h")
        self.shot("never-sent-13-hours")
        self.language("rtl")
        self.held_card(0, result, "old_ar", "13")
        self.shot("never-sent-13-hours-ar")
        self.language("ltr")
        return result

    def storage(self):
        result = {}
        # Site data blocked: the page cannot even read its storage.
        blocked = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": BLOCKED_STORAGE})
        self.sign_in()
        result["blocked"] = {"sentence": self.text("storage-problem"), "tables": self.count("button.table")}
        self.shot("storage-blocked")
        self.language("rtl")
        result["blocked_ar"] = self.text("storage-problem")
        self.shot("storage-blocked-ar")
        self.language("ltr")
        self.order(10)
        self.click("send")
        result["blocked_order"] = self.text("confirm-order")
        self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": blocked["identifier"]})
        # Storage full to the last byte: nothing more can be written.
        self.driver.get(self.address)
        self.visible("waiter-21")
        self.driver.execute_script(FILL_STORAGE)
        self.sign_in()
        result["full"] = {"sentence": self.text("storage-problem"), "token_stored": self.driver.execute_script(
            "return localStorage.getItem('zarvo.waiter.token') !== null")}
        self.shot("storage-full")
        self.order(11)
        self.click("send")
        result["full_order"] = self.text("confirm-order")
        self.shot("storage-full-sent")
        self.driver.execute_script("localStorage.clear()")
        # Two kept orders whose stored text is damaged, beside one that can be read.
        self.sign_in()
        self.driver.execute_script(DAMAGED_ORDERS)
        self.driver.refresh()
        self.visible("damaged-1")
        result["damaged"] = {"first": self.text("damaged-0-hint"), "second": self.text("damaged-1-hint"),
                             "readable": self.text("held-0"), "tables": self.count("button.table")}
        self.shot("storage-damaged")
        self.language("rtl")
        result["damaged_ar"] = self.text("damaged-0-hint")
        self.shot("storage-damaged-ar")
        self.language("ltr")
        self.click("damaged-0-discard")
        self.wait.until(lambda d: not d.find_elements(By.ID, "damaged-1"))
        result["after_discard"] = self.driver.execute_script(STORED_ORDERS)
        return result

    def closed_service(self):
        """Coffee for table 12 leaves the phone as the cashier closes the session: the till refuses it, and it stays a
        card of its table. The next session opens an hour later: on the tables and on the table the card offers only
        Discard, saying that it was keyed in a service that has closed."""
        result = {}
        self.sign_in()
        self.order(10)
        till("hold-order")
        self.click("send")
        till("await-held")
        till("close-session")
        till("release")
        self.visible("held-0")
        result["refused"] = {"message": self.text("message"), "cart": self.text("review")}
        self.shot("refused-as-the-session-closed")
        till("advance 1")
        till("open-session")
        self.click("sheet-close")
        self.click("back")
        self.visible("table-5")
        self.wait.until(lambda d: "has closed" in text_of(self.wait, "held-0-hint"))
        result["tables"] = {"hint": self.text("held-0-hint"), "sends": self.count("#held-0-send")}
        self.shot("closed-service-on-the-tables")
        self.click("table-5")
        self.visible("product-10")
        self.wait.until(lambda d: "has closed" in text_of(self.wait, "held-0-hint"))
        result["table"] = {"hint": self.text("held-0-hint"), "sends": self.count("#held-0-send")}
        self.shot("closed-service-on-the-table")
        self.language("rtl")
        result["table_ar"] = self.text("held-0-hint")
        self.shot("closed-service-on-the-table-ar")
        self.language("ltr")
        return result

    def frozen_tab(self):
        """Two tabs without Web Locks. The first sends coffee for table 12 and is frozen (a phone puts a background tab
        to sleep) while the send is under way; the office pauses the till, which refuses that send, and resumes. The
        second tab sends the order the frozen one left; the first tab thaws and hears the refusal, and puts nothing
        back into an order."""
        result = {}
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": NO_LOCKS})
        self.sign_in()
        first = self.driver.current_window_handle
        self.order(10)
        till("hold-order")
        self.click("send")
        till("await-held")
        second = self.new_tab(NO_LOCKS)
        self.driver.switch_to.window(first)
        self.driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})
        self.driver.switch_to.window(second)
        till("pause")
        till("release")
        till("await-answered")
        till("resume")
        # The frozen tab's claim lapses; the open tab sends the order it left, and the till takes it.
        self.wait.until(lambda d: not d.execute_script(STORED_ORDERS))
        self.wait.until(lambda d: "is on the bill" in text_of(self.wait, "message"))
        result["second"] = self.text("message")
        self.shot("sent-by-the-open-tab")
        self.driver.switch_to.window(first)
        self.driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
        # The thawed tab has heard the refusal by now (its answer was waiting for it): a request of its own comes after.
        self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            fetch('/api/waiters').then(function () { setTimeout(done, 300); }, function () { done(); });""")
        result["first"] = {"cart": self.text("review"), "cards": self.count("#view [data-held-discard]"),
                           "view": self.view_text(), "stored": self.driver.execute_script(STORED_ORDERS)}
        self.shot("thawed")
        return result

    def clock_jump(self):
        """Without Web Locks, the phone's clock jumps 30 s ahead right after the new order's claim is written (locked
        and woken): the order lands once, and nothing is shown as sent that the till did not answer."""
        jump = """
            (function () {
              var offset = 0, realNow = Date.now, setItem = Storage.prototype.setItem;
              Date.now = function () { return realNow() + offset; };
              Storage.prototype.setItem = function (key, value) {
                setItem.call(this, key, value);
                if (String(key).indexOf('zarvo.waiter.claim.') === 0 && !offset) offset = 30000;
              };
            })();"""
        result = {}
        for script in (NO_LOCKS, jump):
            self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": script})
        self.sign_in()
        self.order(10)
        self.click("send")
        self.wait.until(lambda d: d.find_elements(By.ID, "confirm-order") or
                        d.find_elements(By.CSS_SELECTOR, "#view [data-held-discard]"))
        confirmed = self.driver.find_elements(By.ID, "confirm-order")
        result["confirmed"] = confirmed[0].text if confirmed else None
        self.shot("after-the-jump")
        self.wait.until(lambda d: not d.execute_script(STORED_ORDERS))
        return result

    def late_reading(self):
        """Table 12's reading is slow; the waiter goes back and opens the garden's table 3, keys a sandwich and opens
        the order sheet. Table 12's reading then arrives: table 3's screen keeps its own bill and guests, and its
        sheet stays open."""
        result = {}
        self.sign_in()
        till("hold-table-read")
        self.click("table-5")
        till("await-held")
        self.click("back")
        self.click("floor-2")
        self.click("table-6")
        self.visible("product-11")
        self.click("product-11")
        self.click("review")
        self.visible("send")
        result["before"] = {"guests": self.text("guests"), "bill": self.count("#bill")}
        till("release")
        till("await-answered")
        # A request of the page's own, answered after table 12's reading: the page has heard that reading by then.
        self.driver.execute_async_script("""
            var done = arguments[arguments.length - 1];
            fetch('/api/waiters').then(function () { setTimeout(done, 300); }, function () { done(); });""")
        result["after"] = {"guests": self.text("guests"), "bill": self.count("#bill"),
                           "sheet_open": self.driver.find_element(By.ID, "sheet").is_displayed(),
                           "heading": self.text("heading"), "view": self.view_text()}
        self.shot("late-reading-on-table-3")
        self.click("guests-more")
        self.click("send")
        result["order"] = self.text("confirm-order")
        return result

    def closed_tab(self):
        """Two tabs: the first sends coffee for table 12 and is closed while the send is under way; the other sends
        the order within seconds, and the till has it once."""
        result = {}
        self.sign_in()
        first = self.driver.current_window_handle
        self.order(10)
        till("hold-order")
        self.click("send")
        till("await-held")
        # The other tab opens while the send is under way, and finds the order taken.
        second = self.new_tab()
        self.visible("unsent")
        self.driver.switch_to.window(first)
        self.driver.close()
        self.driver.switch_to.window(second)
        self.wait.until(lambda d: not d.execute_script(STORED_ORDERS))
        self.wait.until(lambda d: "is on the bill" in text_of(self.wait, "message"))
        result["message"] = self.text("message")
        return result

    def damaged_count(self):
        """The count of readings kept on the phone is damaged: the page says so, counts anew, and an order whose answer
        was lost is sent again and lands."""
        result = {}
        self.sign_in()
        self.driver.execute_script("localStorage.setItem('zarvo.waiter.reading', '1e+21')")
        self.driver.refresh()
        self.visible("table-5")
        result["sentence"] = self.text("count-damaged")
        self.order(10)
        till("lose-answers")
        self.click("send")
        self.visible("unsent-retry")
        self.click("sheet-close")
        till("answers-through")
        self.wait.until(lambda d: not d.execute_script(STORED_ORDERS))
        self.wait.until(lambda d: "on the bill" in text_of(self.wait, "message"))
        result["message"] = self.text("message")
        self.shot("damaged-count")
        return result

    def bad_gateway(self):
        """Something between the phone and the till answers the order 502 after the till stored it: the page takes
        that for no answer, keeps the order and sends it again; nothing goes back into the order being keyed."""
        result = {}
        self.sign_in()
        self.order(10)
        till("bad-gateway")
        self.click("send")
        self.visible("unsent-retry")
        result["waiting"] = {"message": self.text("message"), "cart": self.text("review")}
        self.shot("bad-gateway")
        till("answers-through")
        self.wait.until(lambda d: not d.execute_script(STORED_ORDERS))
        self.wait.until(lambda d: d.find_elements(By.ID, "confirm-order") or
                        "on the bill" in d.find_element(By.ID, "view").text)
        result["after"] = self.view_text()
        return result

    def cards(self):
        """What each held card in the view says: its hint, and how many of each button it offers."""
        return [{"hint": self.text("held-%d-hint" % i), "sends": self.count("#held-%d-send" % i),
                 "renews": self.count("#held-%d-renew" % i), "discards": self.count("#held-%d-discard" % i)}
                for i in range(self.count("#view [data-held-discard]"))]

    def previous_tab(self):
        """A tab of the page of the version before this one, on the same address; gives its handle."""
        self.driver.switch_to.new_window("tab")
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_CLOCK})
        self.driver.get(self.address + "previous.html")
        return self.driver.current_window_handle

    def paid_bill(self):
        result = {}
        self.sign_in()
        self.order(10, bill=True)
        till("cut-all")
        self.click("send")
        self.wait.until(lambda d: "cannot be reached" in text_of(self.wait, "message"))
        result["waiting"] = self.text("unsent-for")
        self.language("rtl")
        result["waiting_ar"] = self.text("unsent-for")
        self.language("ltr")
        self.shot("waiting-for-its-bill")
        till("pay-table")
        till("new-guests")
        till("pass-all")
        # With no tap, the page sends it again once the till can be reached, and the till refuses it.
        self.visible("held-0-renew")
        result["refused"] = self.cards()[0]
        result["refused"]["message"] = self.text("message")
        # The table's screen, under the card, shows the bill there now: the new guests' platter.
        self.wait.until(lambda d: "Platter" in self.bill_text())
        result["bill"] = self.bill_text()
        self.shot("refused-for-its-bill")
        time.sleep(4)
        till("note")
        self.click("sheet-close")
        self.click("held-0-renew")
        self.visible("held-0-renew-yes")
        result["asked"] = self.text("held-0-hint")
        self.shot("send-as-a-new-order")
        self.click("held-0-renew-yes")
        result["order"] = self.text("confirm-order")
        return result

    def bill_text(self):
        """What the table's screen shows of its bill (under the order sheet too)."""
        return self.driver.execute_script(
            "var slot = document.getElementById('bill-slot'); return slot ? slot.textContent : '';")

    def earlier_page_order(self):
        """On the earlier page: a coffee for table 12, sent in a Wi-Fi dead spot."""
        self.visible("table-5")
        self.click("table-5")
        self.visible("product-10")
        self.click("product-10")
        self.click("review")
        self.visible("send")
        till("cut-all")
        self.click("send")
        self.wait.until(lambda d: "cannot be reached" in self.view_text())
        self.shot("earlier-page-dead-spot")

    def refused_as_earlier(self, result):
        """Once the earlier page has sent its order again by itself, what it shows of the till's refusal; then what
        today's page, opened in the tab, shows of that order."""
        till("await-order")
        self.wait.until(lambda d: "older than the till" in self.view_text())
        # Long enough for the earlier page to send it again by itself, were it to.
        time.sleep(8)
        till("note")
        result["earlier"] = self.view_text()
        self.shot("earlier-page-refused")
        self.driver.get(self.address)
        self.visible("table-5")
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-0-send")))
        result["today"] = self.cards()
        self.shot("todays-page-card")

    def earlier_page_after(self, *meanwhile):
        """The earlier page keys its order in a dead spot; the till does what is given meanwhile; the Wi-Fi comes back."""
        result = {}
        self.sign_in()
        self.driver.get(self.address + "previous.html")
        self.earlier_page_order()
        for command in meanwhile:
            till(command)
        till("pass-all")
        self.refused_as_earlier(result)
        return result

    def old_page_bill(self):
        return self.earlier_page_after("pay-table", "new-guests")

    def old_page_session(self):
        return self.earlier_page_after("advance 1", "new-session")

    def standing_table(self):
        result = {}
        self.sign_in()
        self.click("table-5")
        result["before"] = self.text("bill")
        self.visible("product-10")
        search = self.visible("search")
        search.send_keys("Co")
        self.shot("the-guests-bill")
        till("new-session")
        # With no tap, the screen reads the table again within a few seconds.
        WebDriverWait(self.driver, 10).until(lambda d: not d.find_elements(By.ID, "bill"))
        result["after"] = {"bills": self.count("#bill"), "view": self.view_text(),
                           "search": self.driver.find_element(By.ID, "search").get_attribute("value"),
                           "typing": self.driver.execute_script("return document.activeElement.id")}
        self.shot("the-next-session")
        search.send_keys("ffee")
        result["after"]["typed"] = self.driver.find_element(By.ID, "search").get_attribute("value")
        return result

    def moved_bill(self):
        result = {}
        self.sign_in()
        self.order(10, bill=True)
        till("hold-order")
        self.click("send")
        till("await-held")
        till("move-bill")
        till("release")
        result["order"] = self.text("confirm-order")
        result["confirmation"] = self.text("confirmation")
        result["heading"] = self.text("heading")
        self.shot("sent-to-the-bills-table")
        return result

    def stuck_version(self):
        result = {}
        self.sign_in()
        till("stale-page")
        # A coffee that tab's version keyed and kept, not yet sent.
        self.driver.execute_script("""
            localStorage.setItem('zarvo.waiter.order.kept-by-the-tab', JSON.stringify({
              version: 2, page: 'other', uuid: 'kept-by-the-tab', table: {id: 5, number: 12}, waiter: 21,
              waiterName: 'Sara', made: 1, mark: 0, held: false, neverSent: true, keyed: null,
              body: {uuid: 'kept-by-the-tab', table_id: 5, lines: [{product_id: 10, qty: 1, note: null}]},
              items: [{id: 10, name: 'Coffee', price: 3.5, taxes: [], qty: 1, note: ''}]}));""")
        self.driver.get(self.address)
        self.visible("outdated")
        # Past its one reload, and a few beats on.
        time.sleep(4)
        result["said"] = self.text("outdated")
        result["reloaded"] = self.driver.execute_script("return sessionStorage.getItem('zarvo.waiter.reloaded')")
        result["version"] = self.driver.execute_script(
            "return document.querySelector('meta[name=\"zarvo-page-version\"]').content")
        result["spinners"] = self.count(".spinner")
        result["card"] = self.text("unsent")
        result["view"] = self.view_text()
        self.shot("could-not-be-updated")
        self.language("rtl")
        result["said_ar"] = self.text("outdated")
        self.shot("could-not-be-updated-ar")
        return result

    def slept_close(self):
        result = {}
        self.sign_in()
        self.order(10)
        # The cashier closes the session; the page hears nothing of it until Send.
        till("close-session")
        self.click("send")
        self.visible("held-0")
        self.wait.until(lambda d: "The till did not take it" in text_of(self.wait, "held-0-hint"))
        result["refused"] = {"message": self.text("message"), "hint": self.text("held-0-hint"),
                             "sends": self.count("#held-0-send"), "view": self.view_text()}
        self.shot("no-session-card")
        till("open-session")
        self.click("sheet-close")
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-0-send")))
        self.click("held-0-send")
        result["order"] = self.text("confirm-order")
        return result

    def previous_page(self):
        result = {}
        till("close-session")
        self.sign_in()
        this = self.driver.current_window_handle
        # The morning coffee, keyed on this page in a dead spot.
        self.order(10)
        till("cut-all")
        self.click("send")
        self.wait.until(lambda d: "cannot be reached" in text_of(self.wait, "message"))
        previous = self.previous_tab()
        self.driver.switch_to.window(this)
        self.driver.close()
        self.driver.switch_to.window(previous)
        till("advance 1")
        till("open-session")
        till("advance 2")
        till("close-session")
        till("advance 1")
        till("open-session")
        till("pass-all")
        self.driver.refresh()
        self.visible("table-5")
        self.wait.until(lambda d: "closed since" in text_of(self.wait, "held-0-hint"))
        time.sleep(7)
        result["morning"] = self.held_cards()
        self.shot("previous-page-morning")
        result["morning_sent"] = self.send_anyway(0)
        # A sandwich keyed on this page in the open session, in a dead spot; its tab closed.
        self.driver.switch_to.new_window("tab")
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_CLOCK})
        self.driver.get(self.address)
        self.visible("table-5")
        this = self.driver.current_window_handle
        self.order(11)
        till("cut-all")
        self.click("send")
        self.wait.until(lambda d: "cannot be reached" in text_of(self.wait, "message"))
        self.driver.close()
        self.driver.switch_to.window(previous)
        till("pass-all")
        self.wait.until(lambda d: self.count("#view [data-held-discard]") == 2)
        self.wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, "#view [data-held-send]"))
        time.sleep(7)
        result["sandwich"] = [c for c in self.held_cards() if c["sends"]]
        self.shot("previous-page-sandwich")
        return result

    def previous_order(self):
        result = {}
        self.sign_in()
        previous = self.previous_tab()
        self.visible("table-5")
        self.order(10)
        till("cut-all")
        self.click("send")
        self.wait.until(lambda d: "cannot be reached" in text_of(self.wait, "message"))
        self.driver.get("about:blank")
        till("pass-all")
        self.driver.get(self.address)
        self.visible("table-5")
        self.visible("held-0")
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-0-send")))
        time.sleep(7)
        result["open"] = self.held_cards()[0]
        self.shot("previous-order-held")
        till("new-session")
        self.click("table-5")
        self.visible("product-10")
        self.click("back")
        self.wait.until(lambda d: "has closed" in text_of(self.wait, "held-0-hint"))
        result["closed"] = self.held_cards()[0]
        self.shot("previous-order-closed")
        return result

    def table_session(self):
        result = {}
        self.sign_in()
        self.click("table-5")
        result["before"] = self.text("bill")
        self.shot("the-guests-bill")
        self.driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})
        till("pay-table")
        till("new-session")
        self.driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
        self.wait.until(lambda d: not d.find_elements(By.ID, "bill"))
        time.sleep(2)
        result["after"] = {"bills": self.count("#bill"), "view": self.view_text()}
        self.shot("woke-in-the-next-session")
        return result

    def earlier_refusal(self):
        result = {}
        self.sign_in()
        self.order(10)
        till("cut-orders")
        self.click("send")
        self.visible("unsent-retry")
        self.click("sheet-close")
        till("hold-order")
        till("pass-orders")
        # Sent again in the background; the session changes as it reaches the till.
        till("new-session-while-held")
        self.visible("held-0")
        result["first"] = {"message": self.text("message"), "hint": self.text("held-0-hint"),
                           "sends": self.count("#held-0-send")}
        self.shot("refused-at-once")
        self.wait.until(lambda d: "has closed" in text_of(self.wait, "held-0-hint"))
        result["later"] = {"hint": self.text("held-0-hint")}
        return result

    def other_version(self):
        result = {}
        self.sign_in()
        # A coffee kept by the other version, never sent: it is that version's to send.
        self.driver.execute_script("""
            localStorage.setItem('zarvo.waiter.order.of-another-version', JSON.stringify({
              version: 2, page: 'other', uuid: 'of-another-version', table: {id: 5, number: 12}, waiter: 21,
              waiterName: 'Sara', made: 1, mark: 0, held: false, neverSent: true, keyed: null,
              body: {uuid: 'of-another-version', table_id: 5, lines: [{product_id: 10, qty: 1, note: null}]},
              items: [{id: 10, name: 'Coffee', price: 3.5, taxes: [], qty: 1, note: ''}]}));""")
        self.driver.switch_to.new_window("tab")
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_CLOCK})
        self.driver.get(self.address + "previous.html")
        self.wait.until(lambda d: d.current_url.endswith("/") and d.find_elements(By.ID, "table-5"))
        result["version"] = self.driver.execute_script(
            "return document.querySelector('meta[name=\"zarvo-page-version\"]').content")
        self.visible("held-0")
        time.sleep(5)
        result["card"] = self.held_cards()
        self.shot("reloaded-to-the-tills-version")
        return result

    def slow_pictures(self):
        result = {"unreachable": False}
        self.sign_in()

        def watch(driver):
            if "cannot be reached" in self.view_text():
                result["unreachable"] = True
            return driver.find_elements(By.ID, "confirm-order")
        self.click("table-5")
        self.visible("product-10")
        self.click("product-10")
        self.click("review")
        self.click("send")
        WebDriverWait(self.driver, 60, poll_frequency=0.2).until(watch)
        result["order"] = self.text("confirm-order")
        self.shot("sent-on-a-slow-wifi")
        return result


    def held_cards(self):
        """What each card of the kept orders says, and whether it offers Send."""
        return [{"hint": self.text("held-%d-hint" % i), "sends": self.count("#held-%d-send" % i),
                 "discards": self.count("#held-%d-discard" % i)}
                for i in range(self.count("#view [data-held-discard]"))]

    def dead_spot(self):
        """Table 12 is read while session 1 is open. In a Wi-Fi dead spot nothing reaches the till, and Send is tapped
        on a coffee. The session closes and the next opens; the Wi-Fi comes back with the tab open. The coffee is never
        sent into session 2, by itself or by any tap: it is a card that offers only Discard."""
        result = {}
        self.sign_in()
        self.order(10)
        till("cut-all")
        self.click("send")
        self.wait.until(lambda d: "cannot be reached" in text_of(self.wait, "message"))
        result["cut"] = self.text("message")
        self.shot("dead-spot")
        till("advance 2")
        till("new-session")
        till("pass-all")
        # With no tap, the page hears the till again and holds the coffee as keyed in the service that has closed.
        self.wait.until(lambda d: "has closed" in text_of(self.wait, "held-0-hint"))
        result["held"] = self.held_cards()
        self.shot("keyed-in-the-closed-service")
        # The waiter looks around: on the tables, on the table again, and after a reload.
        self.click("sheet-close")
        self.click("back")
        self.visible("table-5")
        self.wait.until(lambda d: "has closed" in text_of(self.wait, "held-0-hint"))
        result["tables"] = self.held_cards()
        self.click("table-5")
        self.visible("product-10")
        result["table"] = self.held_cards()
        self.driver.refresh()
        self.visible("table-5")
        self.wait.until(lambda d: "has closed" in text_of(self.wait, "held-0-hint"))
        result["reloaded"] = self.held_cards()
        self.shot("after-a-reload")
        return result

    def morning_away(self):
        """Before any session opens, a coffee for table 12 is refused for it (a card with Send), and a sandwich keyed in
        a dead spot never leaves the phone. The page is closed; a session opens and closes; the next opens and the page
        is opened again, the Wi-Fi back: both orders belonged to the session that has closed, and offer only Discard."""
        result = {}
        till("close-session")
        self.sign_in()
        self.order(10)
        self.click("send")
        self.visible("held-0-send")
        self.click("sheet-close")
        self.click("product-11")
        self.click("review")
        self.visible("send")
        till("cut-all")
        self.click("send")
        self.wait.until(lambda d: "cannot be reached" in text_of(self.wait, "message"))
        self.shot("two-morning-orders")
        # The page is closed.
        self.driver.get("about:blank")
        till("advance 1")
        till("open-session")
        till("advance 2")
        till("close-session")
        till("advance 1")
        till("open-session")
        till("pass-all")
        self.driver.get(self.address)
        self.visible("table-5")
        self.wait.until(lambda d: self.count("#view [data-held-discard]") == 2 and
                        all("closed since" in text_of(self.wait, "held-%d-hint" % i) for i in range(2)))
        result["cards"] = self.held_cards()
        self.shot("missed-the-session")
        self.language("rtl")
        result["cards_ar"] = self.held_cards()
        self.language("ltr")
        result["sent_anyway"] = self.send_anyway(0)
        return result

    def morning_late(self):
        """No session is open when the coffee is keyed; its send reaches the till just after the cashier opened one. It
        lands there, once, and no sentence calls it old or of a closed service."""
        result = {}
        till("close-session")
        self.sign_in()
        self.order(10)
        till("hold-order")
        self.click("send")
        till("await-held")
        till("open-session")
        till("release")
        result["order"] = self.text("confirm-order")
        result["view"] = self.view_text()
        self.shot("landed-after-the-opening")
        self.click("to-tables")
        has_class(self.wait, "table-5", "busy")
        result["tables"] = self.view_text()
        result["stored"] = self.driver.execute_script(STORED_ORDERS)
        return result

    def hanging(self):
        """Table 12's coffee is sent and its request hangs, unanswered. The waiter goes on to the garden's table 3 and
        sends a sandwich: it lands while the coffee's request still hangs. The page gives that request up at its
        time-out and sends the coffee again under its uuid; it lands once."""
        result = {}
        self.sign_in()
        self.order(10)
        till("hold-order")
        self.click("send")
        till("await-held")
        self.click("sheet-close")
        self.click("back")
        self.click("floor-2")
        self.click("table-6")
        self.visible("product-11")
        self.click("product-11")
        self.click("review")
        self.click("send")
        result["sandwich"] = self.text("confirm-order")
        # The coffee's request is still open: the sandwich did not wait for it.
        till("held-open")
        self.shot("sent-while-another-hangs")
        # The page's time-out passes; the coffee is sent again and lands.
        WebDriverWait(self.driver, 120).until(lambda d: not d.execute_script(STORED_ORDERS))
        till("release")
        return result

    def coffee_left_to_the_other_tab(self, result, answered_first):
        """Two tabs without Web Locks. The first sends a coffee for table 12 as the Wi-Fi drops and says the till cannot
        be reached; a second tab opens. With answered_first, back on the first, the till answers its reading: that
        sentence goes, the coffee still waiting. The phone freezes the first tab, the second puts the coffee on the
        bill, and the first is thawed and in view again. Gives the two tabs."""
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": NO_LOCKS})
        self.sign_in()
        first = self.driver.current_window_handle
        self.order(10)
        till("cut-orders")
        self.click("send")
        self.wait.until(lambda d: "cannot be reached" in text_of(self.wait, "message"))
        result["cut"] = self.text("message")
        second = self.new_tab(NO_LOCKS)
        self.visible("unsent")
        self.driver.switch_to.window(first)
        if answered_first:
            self.driver.execute_cdp_cmd("Page.bringToFront", {})
            self.wait.until(lambda d: not d.find_elements(By.ID, "message"))
            result["waiting"] = self.count("#sheet #unsent")
        self.driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "frozen"})
        self.driver.switch_to.window(second)
        self.driver.execute_cdp_cmd("Page.bringToFront", {})
        till("pass-orders")
        self.wait.until(lambda d: not d.execute_script(STORED_ORDERS))
        self.driver.switch_to.window(first)
        self.driver.execute_cdp_cmd("Page.bringToFront", {})
        self.driver.execute_cdp_cmd("Page.setWebLifecycleState", {"state": "active"})
        return first, second

    def answered_tab(self):
        """The till answers the first tab before it is frozen (see coffee_left_to_the_other_tab); thawed, it says that
        the coffee is on the bill."""
        result = {}
        self.coffee_left_to_the_other_tab(result, True)
        result["first"] = self.text("message")
        self.shot("answered-tab-on-the-bill")
        return result

    def checked_card(self):
        """Without Web Locks, a sandwich for table 12 refused while the office paused the till is a card. Another tab
        is checking it against the till (its claim stands) as the waiter taps Send, and is done a moment later: the tap
        sends it, once, and nothing says that another tab is sending it."""
        result = {"said": []}
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": NO_LOCKS})
        self.sign_in()
        self.order(11)
        till("pause")
        self.click("send")
        self.visible("held-0-send")
        till("resume")
        self.click("sheet-close")
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-0-send")))
        key = self.driver.execute_script(STORED_ORDERS)[0]
        claim = key.replace("zarvo.waiter.order.", "zarvo.waiter.claim.")
        self.driver.execute_script("localStorage.setItem(arguments[0], JSON.stringify({tab: 'other-tab', beat: 7}));",
                                   claim)
        self.click("held-0-send")
        end = time.time() + 1
        while time.time() < end:
            result["said"] += [e.text for e in self.driver.find_elements(By.ID, "message") if e.text]
            time.sleep(0.1)
        self.driver.execute_script("localStorage.removeItem(arguments[0]);", claim)
        self.visible("confirm-order")
        result["order"] = self.text("confirm-order")
        result["stored"] = self.driver.execute_script(STORED_ORDERS)
        self.shot("checked-card-sent")
        return result

    def other_tab(self):
        """Two tabs without Web Locks. The first sends a coffee for table 12 as the Wi-Fi drops and says the till cannot
        be reached; the phone freezes it, and the second tab puts the coffee on the bill. Back on the first, that
        sentence has given way to the word that it is on the bill. Then a sandwich refused while the office paused the
        till is a card in both tabs; the second sends it (slowly), and the first, asked to send it meanwhile, says that
        another tab is sending it until it is on the bill, and then says so."""
        result = {}
        first, second = self.coffee_left_to_the_other_tab(result, False)
        self.wait.until(lambda d: "cannot be reached" not in text_of(self.wait, "message"))
        result["first"] = self.text("message")
        self.shot("first-tab-on-the-bill")

        # A sandwich refused while the office pauses the till: a card of table 12, in both tabs.
        self.click("sheet-close")
        self.click("product-11")
        self.click("review")
        self.visible("send")
        till("pause")
        self.click("send")
        self.visible("held-0-send")
        till("resume")
        self.driver.switch_to.window(second)
        self.driver.execute_cdp_cmd("Page.bringToFront", {})
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-0-send")))
        # Its Send reads the table first, and that reading is slow to come back.
        till("hold-table-read")
        self.click("held-0-send")
        till("await-held")
        self.driver.switch_to.window(first)
        self.driver.execute_cdp_cmd("Page.bringToFront", {})
        self.click("sheet-close")
        self.wait.until(ready.element_to_be_clickable((By.ID, "held-0-send")))
        self.click("held-0-send")
        self.wait.until(lambda d: "Another tab" in text_of(self.wait, "message"))
        result["waits"] = self.text("message")
        self.shot("another-tab-sends-it")
        till("release")
        self.wait.until(lambda d: "Another tab" not in text_of(self.wait, "message"))
        result["after"] = {"message": self.text("message"), "cards": self.count("#view [data-held-discard]")}
        self.shot("the-other-tab-sent-it")
        return result

def misdirected(driver, address, click, visible, shot):
    driver.get(address.replace("127.0.0.1", "till.lan"))
    link = visible("address")
    result = {"address": link.text, "href": link.get_attribute("href"),
              "arabic": driver.find_element(By.ID, "ar").text, "width": driver.execute_script(
                  "return document.documentElement.scrollWidth")}
    shot("misdirected")
    click("address")
    visible("waiter-21")
    result["followed"] = driver.current_url
    shot("followed")
    return result


def evening(tools, folder):
    """Four phones (Sara and Omar on two each) through an evening: each sends an order for a table of its own, and the
    answers to two of them are lost; the till restarts; each signs in again and settles what it kept; each sends a
    second order, and the answers to the two others are lost. Gives how many orders were confirmed at once, sent from a
    held card, and what each phone keeps at the end."""
    waiters = [("21", "1234"), ("22", "9999"), ("21", "1234"), ("22", "9999")]
    phones = [tools] + [Tools(new_driver(), tools.address, folder, "phone%d-" % (i + 1), True) for i in range(1, 4)]
    tools.prefix, tools.quiet = "phone1-", True
    result = {"confirmed": 0, "held": 0, "kept": []}

    def order(phone, i, product):
        phone.click("table-%d" % (43 + i))
        phone.visible("product-%d" % product)
        phone.click("product-%d" % product)
        phone.click("review")
        phone.visible("send")

    def send(phone, lost):
        phone.click("send")
        if lost:
            phone.visible("unsent-retry")
            phone.click("sheet-close")
            return
        phone.visible("confirm-order")
        result["confirmed"] += 1
        phone.click("to-tables")
        phone.visible("table-5")

    def settle(phone):
        """Waits until the phone keeps nothing, sending what it holds for a waiter to send."""
        def seen(driver):
            if not driver.execute_script(STORED_ORDERS):
                return "done"
            # What waits is sent again now rather than at the page's next turn.
            driver.execute_script(
                "var b = document.getElementById('unsent-retry'); if (b && !b.disabled && b.offsetParent) b.click();")
            buttons = driver.find_elements(By.ID, "held-0-send")
            return "held" if buttons and buttons[0].is_displayed() and buttons[0].is_enabled() else False
        while phone.wait.until(seen) == "held":
            phone.click("held-0-send")
            phone.visible("confirm-order")
            result["held"] += 1
            phone.click("to-tables")
            phone.visible("table-5")

    try:
        for i, phone in enumerate(phones):
            phone.sign_in(*waiters[i])
        # The first round: the answers to the first and third phones' orders are lost.
        for i in (1, 3, 0, 2):
            order(phones[i], i, 10)
            if i == 0:
                till("lose-answers")
            send(phones[i], i in (0, 2))
        phones[0].shot("answers-lost")
        till("answers-through")
        # The till restarts: it knows none of the phones' sign-ins.
        till("stop")
        till("start")
        for i, phone in enumerate(phones):
            phone.driver.refresh()
            phone.visible("waiter-" + waiters[i][0])
            phone.sign_in(*waiters[i], load=False)
            settle(phone)
        # The second round: the answers to the second and fourth phones' orders are lost.
        for i in (0, 2, 1, 3):
            order(phones[i], i, 11)
            if i == 1:
                till("lose-answers")
            send(phones[i], i in (1, 3))
        phones[1].shot("second-answers-lost")
        till("answers-through")
        for phone in phones:
            settle(phone)
            result["kept"].append(phone.driver.execute_script(STORED_ORDERS))
        phones[1].shot("evening-done")
        return result
    finally:
        for phone in phones[1:]:
            phone.driver.quit()


if __name__ == "__main__":
    main()
