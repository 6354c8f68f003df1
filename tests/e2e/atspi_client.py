"""The AT-SPI client of reader.py, run with the system's interpreter (for python3-pyatspi).

  atspi_client.py listen FILE        writes each event a screen reader listens to as a JSON line
                                     (a first line of type "ready" once registered), until ended
  atspi_client.py windows APP_NAME   prints the application's top-level objects as JSON
  atspi_client.py texts APP_NAME TITLE   prints the names of the objects in that window
"""

import json
import sys
import time

import pyatspi

EVENTS = ("object:property-change:accessible-value", "object:text-changed",
          "object:state-changed:focused")


def describe(accessible):
    described = {"role": accessible.getRoleName(), "name": accessible.name}
    interfaces = pyatspi.listInterfaces(accessible)
    if "Value" in interfaces:
        described["value"] = accessible.queryValue().currentValue
    if "Text" in interfaces:
        described["text"] = accessible.queryText().getText(0, 200)
    return described


def listen(path):
    out = open(path, "w")

    def write(entry):
        out.write(json.dumps(entry) + "\n")
        out.flush()

    def heard(event):
        entry = {"type": event.type, "detail1": event.detail1}
        try:
            entry.update(describe(event.source))
        except Exception as error:  # the source may be gone by now
            entry["error"] = str(error)
        write(entry)

    pyatspi.Registry.registerEventListener(heard, *EVENTS)
    write({"type": "ready"})
    pyatspi.Registry.start()


def windows(name):
    for _ in range(100):
        for application in pyatspi.Registry.getDesktop(0):
            if application is not None and application.name == name:
                print(json.dumps([{
                    "role": child.getRoleName(), "name": child.name,
                    "states": [pyatspi.stateToString(s) for s in child.getState().getStates()],
                } for child in application]))
                return 0
        time.sleep(0.1)
    return 1


def texts(name, title):
    """The names of every object under the application's window of that title, in tree order:
    what a screen reader can read of it."""
    for _ in range(100):
        for application in pyatspi.Registry.getDesktop(0):
            if application is None or application.name != name:
                continue
            for child in application:
                if child.name != title:
                    continue
                found, todo = [], [child]
                while todo:
                    node = todo.pop(0)
                    if node is None:
                        continue
                    if node.name:
                        found.append({"role": node.getRoleName(), "name": node.name})
                    todo.extend(node)
                print(json.dumps(found))
                return 0
        time.sleep(0.1)
    return 1


if __name__ == "__main__":
    if sys.argv[1] == "listen":
        listen(sys.argv[2])
    elif sys.argv[1] == "texts":
        sys.exit(texts(sys.argv[2], sys.argv[3]))
    else:
        sys.exit(windows(sys.argv[2]))
