# The same with the quorvane package: one session, one read_settings().
import json, sys, quorvane
with quorvane.open(sys.argv[1]) as module:
    print(json.dumps(module.read_settings().as_dict()))
