#!/usr/bin/env python3
"""The peer of the cloud benchmark: boto3 doing the same GetItem and PutItem requests against the
local stack, with credentials of an unauthenticated identity from the same front. Prints one JSON
line: CPU and wall seconds of this process for each loop of N requests."""
import json
import sys
import time

import boto3
import botocore
from botocore import UNSIGNED
from botocore.config import Config


def main():
    endpoint, pool, region, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    row = json.loads(sys.stdin.read())
    identity = boto3.client("cognito-identity", endpoint_url=endpoint, region_name=region,
                            config=Config(signature_version=UNSIGNED))
    identity_id = identity.get_id(IdentityPoolId=pool)["IdentityId"]
    creds = identity.get_credentials_for_identity(IdentityId=identity_id)["Credentials"]
    tables = boto3.client("dynamodb", endpoint_url=endpoint, region_name=region,
                          aws_access_key_id=creds["AccessKeyId"], aws_secret_access_key=creds["SecretKey"],
                          aws_session_token=creds["SessionToken"],
                          config=Config(retries={"mode": "standard", "max_attempts": 3}))
    item = {k: {"S": v} for k, v in row.items()}
    key = {"email": item["email"]}
    for _ in range(5):  # connections and caches warmed, as for the client
        tables.put_item(TableName="dvktb", Item=item)
        tables.get_item(TableName="dvktb", Key=key)
    out = {"boto3": boto3.__version__, "botocore": botocore.__version__}
    for name, call in (("get", lambda: tables.get_item(TableName="dvktb", Key=key)),
                       ("put", lambda: tables.put_item(TableName="dvktb", Item=item))):
        cpu, wall = time.process_time(), time.perf_counter()
        for _ in range(n):
            call()
        out[name + "_cpu"] = time.process_time() - cpu
        out[name + "_wall"] = time.perf_counter() - wall
    print(json.dumps(out))


if __name__ == "__main__":
    main()
