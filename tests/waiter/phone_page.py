"""Drives the waiters' phone page in headless Chromium, as a waiter would on a 360-pixel-wide phone.

Usage: phone_page.py <page address> <folder for screenshots> [lost-answer]
Signs in as Sara (PIN 1234), orders a coffee with a note and a sandwich for table 12 (reading the order sheet's
total), checks the confirmation, then looks at the page in Arabic. Saves a screenshot after every step and prints what the page confirmed as JSON.

With "lost-answer", the address is a proxy that loses the answer to the first order: Sara sends two coffees, reads
that the till cannot be reached, adds a sandwich and sends again.

With "held", the address is a proxy that loses the answer to every order sent under Sara's sign-in: Sara sends two
coffees and signs out while the order waits; Omar (PIN 9999) signs in on the same phone, finds the order held with
Send and Discard, looks at a table and the floors (the order stays held, nothing sends it), and sends it. Then an
order of his own left waiting from four hours ago is held when the page opens, and he discards it; so is one the till
refused because his sign-in had ended, once he signs in again.

With "too-old", Sara's phone holds two orders of table 12 that never reached the till: one made a little longer ago
than the till keeps order answers (the figure its floors answer gives), one a little less. The older offers only
Discard, and says why, in English and Arabic; Sara discards it and reads what that did.

With "misdirected", the phone opens the till by the name "till.lan" (the browser resolves it to the page's address),
reads the address the till names, follows it and finds the waiters there.
"""

import json
import os
import sys

from selenium import webdriver
from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ready
from selenium.webdriver.support.ui import WebDriverWait


def text_of(wait, element_id):
    """The text of the element shown under that id; the page may draw itself again while it is read."""
    def read(driver):
        try:
            element = driver.find_element(By.ID, element_id)
            return element.text if element.is_displayed() else False
        except (NoSuchElementException, StaleElementReferenceException):
            return False
    return wait.until(read)


def main():
    address, folder = sys.argv[1], sys.argv[2]
    scenario = sys.argv[3] if len(sys.argv) > 3 else ""
    os.makedirs(folder, exist_ok=True)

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
    wait = WebDriverWait(driver, 20)
    step = [0]

    def shot(name):
        step[0] += 1
        driver.save_screenshot(os.path.join(folder, "%02d-%s.png" % (step[0], name)))

    def click(element_id):
        # The page may draw itself again between finding a button and clicking it (an answer came in).
        for attempt in range(5):
            try:
                element = wait.until(ready.element_to_be_clickable((By.ID, element_id)))
                # Scrolled to the middle, as a thumb would, out from under the bar at the bottom.
                driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", element)
                element.click()
                return
            except StaleElementReferenceException:
                if attempt == 4:
                    raise

    def visible(element_id):
        return wait.until(ready.visibility_of_element_located((By.ID, element_id)))

    def sign_in(waiter="21", pin="1234", load=True):
        if load:
            driver.get(address)
        visible("waiter-" + waiter)
        shot("waiters")
        click("waiter-" + waiter)
        visible("pin-1")
        for digit in pin[:2]:
            click("pin-" + digit)
        shot("pin")
        for digit in pin[2:]:
            click("pin-" + digit)
        click("pin-ok")
        visible("table-5")

    try:
        if scenario == "misdirected":
            print(json.dumps(misdirected(driver, address, click, visible, shot), ensure_ascii=False))
            return
        sign_in()
        if len(sys.argv) > 3 and sys.argv[3] == "lost-answer":
            print(json.dumps(lost_answer(driver, wait, click, visible, shot), ensure_ascii=False))
            return
        if len(sys.argv) > 3 and sys.argv[3] == "held":
            print(json.dumps(held(driver, wait, click, visible, shot, sign_in), ensure_ascii=False))
            return
        if len(sys.argv) > 3 and sys.argv[3] == "too-old":
            print(json.dumps(too_old(driver, wait, click, visible, shot), ensure_ascii=False))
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
        wait.until(lambda d: "busy" in d.find_element(By.ID, "table-5").get_attribute("class"))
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
        raise
    finally:
        driver.quit()


def lost_answer(driver, wait, click, visible, shot):
    click("table-5")
    visible("product-10")
    click("product-10")
    click("product-10")
    wait.until(lambda d: "2" in d.find_element(By.ID, "review").text)
    click("review")
    click("send")
    # The till stored the order, but its answer was lost: the page shows the order as waiting.
    unsent = visible("unsent")
    result = {"unsent": unsent.text, "message": visible("message").text}
    shot("answer-lost")
    click("sheet-close")
    # The same in Arabic (the order may have been sent again meanwhile: the picture shows what is there).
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
    visible("unsent")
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
    driver.execute_script("""
        var at = Date.now() - 4 * 3600 * 1000;
        localStorage.setItem('zarvo.waiter.unsent', JSON.stringify({
          uuid: 'aged-order', table: {id: 5, number: 12}, waiter: 22, waiterName: 'Omar', at: at,
          body: {uuid: 'aged-order', table_id: 5, lines: [{product_id: 11, qty: 1, note: null}]},
          cart: [{id: 11, name: 'Sandwich', price: 10, taxes: [], qty: 1, note: ''}]}));""")
    driver.refresh()
    visible("held-0")
    result["aged"] = text_of(wait, "held-0")
    shot("aged-held")
    click("held-0-discard")
    wait.until(lambda d: not d.find_elements(By.ID, "held-0"))
    result["stored_after_discard"] = driver.execute_script(
        "return [localStorage.getItem('zarvo.waiter.unsent'), localStorage.getItem('zarvo.waiter.held')]")
    shot("aged-discarded")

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
    wait.until(lambda d: not d.find_elements(By.ID, "held-0"))
    return result


def too_old(driver, wait, click, visible, shot):
    days = driver.execute_async_script("""
        var done = arguments[arguments.length - 1];
        fetch('/api/floors', {headers: {Authorization: 'Bearer ' + localStorage.getItem('zarvo.waiter.token')}})
          .then(function (r) { return r.json(); })
          .then(function (floors) { done(floors.answers_kept_days); }, function () { done(null); });""")
    driver.execute_script("""
        var day = 24 * 3600 * 1000, days = arguments[0];
        function order(uuid, at, qty) {
          return {uuid: uuid, table: {id: 5, number: 12}, waiter: 21, waiterName: 'Sara', at: at,
                  body: {uuid: uuid, table_id: 5, lines: [{product_id: 10, qty: qty, note: null}]},
                  cart: [{id: 10, name: 'Coffee', price: 5, taxes: [], qty: qty, note: ''}]};
        }
        localStorage.setItem('zarvo.waiter.held', JSON.stringify([
          order('forgotten-order', Date.now() - days * day - 60 * 1000, 2),
          order('remembered-order', Date.now() - days * day + 3600 * 1000, 1)]));""", days)
    driver.refresh()
    visible("held-1")
    visible("table-5")
    # The younger one's Send is enabled once the till has said how long it keeps answers.
    wait.until(ready.element_to_be_clickable((By.ID, "held-1-send")))
    result = {"kept_days": days, "old_hint": text_of(wait, "held-0-hint"),
              "old_sends": len(driver.find_elements(By.ID, "held-0-send")),
              "old_discard": text_of(wait, "held-0-discard"), "young_send": text_of(wait, "held-1-send"),
              "young_hint": text_of(wait, "held-1-hint")}
    shot("too-old-held")
    click("lang")
    wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "rtl")
    result["old_hint_ar"] = text_of(wait, "held-0-hint")
    result["old_sends_ar"] = len(driver.find_elements(By.ID, "held-0-send"))
    shot("too-old-held-ar")
    click("held-0-discard")
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, ".held")) == 1)
    result["discarded_ar"] = text_of(wait, "message")
    shot("too-old-discarded-ar")
    click("lang")
    wait.until(lambda d: d.find_element(By.TAG_NAME, "html").get_attribute("dir") == "ltr")
    click("held-0-discard")
    wait.until(lambda d: not d.find_elements(By.ID, "held-0"))
    result["discarded"] = text_of(wait, "message")
    result["stored_after_discard"] = driver.execute_script("return localStorage.getItem('zarvo.waiter.held')")
    shot("too-old-discarded")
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


if __name__ == "__main__":
    main()
