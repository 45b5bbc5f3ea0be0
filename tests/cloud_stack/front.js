#!/usr/bin/env node
// The local cloud stack for the tests and the demo, on loopback only.
//
// One port answers both services the client speaks:
//  - the identity service's two calls for unauthenticated identities (GetId,
//    GetCredentialsForIdentity), handing out fresh temporary credentials;
//  - the table service: every request's signature is checked against the credentials handed
//    out (a bad, unknown or expired one is refused as the real service refuses it), then the
//    request goes to dynalite, a real implementation of the protocol, kept in memory.
// Tests steer it over a few control paths (/__control/...): faults for the next table requests
// (throttling, 500, a cut connection, a delay before the work or a late answer after it), of
// an operation or a table, expiring every credential, the request log.
//
// Usage: node front.js [--port N] [--pool ID] [--credential-seconds S] [--tables default|none]
// Prints one line {"port": N} once listening; ends when its standard input closes or on SIGTERM.
'use strict';

const http = require('http');
const crypto = require('crypto');
const dynalite = require('dynalite');
const { SignatureV4 } = require('@smithy/signature-v4');
const { Hash } = require('@smithy/hash-node');

const args = require('minimist')(process.argv.slice(2), {
  string: ['pool', 'tables'],
  default: { port: 0, pool: 'local:ward360', 'credential-seconds': 3600, tables: 'default' },
});

// The tables the application uses, with their keys.
const TABLES = {
  dvktb: 'email',
  users2: 'email',
  totals: 'country',
  quizdetails: 'UserID',
  quizdetails2: 'UserID',
  testdb: 'PhoneSystem',
};

const identities = new Map(); // identity id -> true
const credentials = new Map(); // access key -> {secretAccessKey, sessionToken, expiration (ms), identityId}
let faults = []; // {kind, target?, table?, ms?}
let log = []; // {target, table, status, at}

function sendJson(res, status, body, type) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': type || 'application/x-amz-json-1.0',
    'Content-Length': Buffer.byteLength(text),
    'x-amzn-RequestId': crypto.randomUUID(),
  });
  res.end(text);
}

function serviceError(res, status, type, message, contentType) {
  sendJson(res, status, { __type: type, message }, contentType);
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// ---- identity service ----

function identity(res, op, body) {
  const type = 'application/x-amz-json-1.1';
  let doc;
  try {
    doc = JSON.parse(body.toString('utf8'));
  } catch {
    return serviceError(res, 400, 'SerializationException', 'the body is not JSON', type);
  }
  if (op === 'GetId') {
    if (doc.IdentityPoolId !== args.pool)
      return serviceError(res, 400, 'ResourceNotFoundException', `IdentityPool '${doc.IdentityPoolId}' not found.`, type);
    const id = `${args.pool.split(':')[0]}:${crypto.randomUUID()}`;
    identities.set(id, true);
    return sendJson(res, 200, { IdentityId: id }, type);
  }
  if (op === 'GetCredentialsForIdentity') {
    if (!identities.has(doc.IdentityId))
      return serviceError(res, 400, 'ResourceNotFoundException', `Identity '${doc.IdentityId}' not found.`, type);
    const accessKeyId = 'ASIA' + crypto.randomBytes(8).toString('hex').toUpperCase();
    const c = {
      secretAccessKey: crypto.randomBytes(30).toString('base64'),
      sessionToken: crypto.randomBytes(48).toString('base64'),
      expiration: Date.now() + Number(args['credential-seconds']) * 1000,
      identityId: doc.IdentityId,
    };
    credentials.set(accessKeyId, c);
    return sendJson(res, 200, {
      IdentityId: doc.IdentityId,
      Credentials: {
        AccessKeyId: accessKeyId,
        SecretKey: c.secretAccessKey,
        SessionToken: c.sessionToken,
        Expiration: Math.floor(c.expiration / 1000),
      },
    }, type);
  }
  return serviceError(res, 400, 'UnknownOperationException', `unknown operation ${op}`, type);
}

// ---- signature check ----

const AUTH = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/([^/]+)\/aws4_request, SignedHeaders=([a-z0-9;-]+), Signature=([0-9a-f]{64})$/;

function amzDateToMs(text) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(text || '');
  if (!m) return NaN;
  return Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]);
}

// null when the request is signed by credentials we handed out, else [status, type, message].
async function checkSignature(req, body) {
  const auth = req.headers['authorization'];
  if (!auth) return [400, 'MissingAuthenticationTokenException', 'Request is missing Authentication Token'];
  const m = AUTH.exec(auth);
  if (!m) return [400, 'IncompleteSignatureException', 'Authorization header requires Credential, SignedHeaders and Signature.'];
  const [, accessKeyId, , region, service, signedHeaders, signature] = m;
  const c = credentials.get(accessKeyId);
  if (!c || req.headers['x-amz-security-token'] !== c.sessionToken)
    return [400, 'UnrecognizedClientException', 'The security token included in the request is invalid.'];
  if (Date.now() >= c.expiration) return [400, 'ExpiredTokenException', 'The security token included in the request is expired'];
  const signedAt = amzDateToMs(req.headers['x-amz-date']);
  if (!Number.isFinite(signedAt) || Math.abs(Date.now() - signedAt) > 5 * 60 * 1000)
    return [400, 'InvalidSignatureException', `Signature expired: ${req.headers['x-amz-date']} is now earlier or later than the allowed 5 minutes.`];
  const headers = {};
  for (const name of signedHeaders.split(';')) {
    if (req.headers[name] === undefined) return [400, 'InvalidSignatureException', `Signed header ${name} is missing.`];
    headers[name] = String(req.headers[name]);
  }
  const signer = new SignatureV4({
    credentials: { accessKeyId, secretAccessKey: c.secretAccessKey, sessionToken: c.sessionToken },
    region,
    service,
    sha256: Hash.bind(null, 'sha256'),
    applyChecksum: false,
  });
  const [path, query] = req.url.split('?');
  const queryObj = {};
  if (query) for (const [k, v] of new URLSearchParams(query)) queryObj[k] = v;
  const signed = await signer.sign(
    { method: req.method, protocol: 'http:', hostname: String(req.headers.host).split(':')[0], path, query: queryObj, headers, body },
    { signingDate: new Date(signedAt), signableHeaders: new Set(signedHeaders.split(';')) });
  const expected = /Signature=([0-9a-f]{64})/.exec(signed.headers.authorization)[1];
  const list = /SignedHeaders=([^,]+)/.exec(signed.headers.authorization)[1];
  if (expected !== signature || list !== signedHeaders)
    return [400, 'InvalidSignatureException',
      'The request signature we calculated does not match the signature you provided. Check your AWS Secret Access Key and signing method.'];
  return null;
}

// ---- table service ----

let tablePort = 0;

// lateMs: the table server has done the work; its answer is held back that long.
function forward(req, res, body, lateMs) {
  const headers = { ...req.headers, host: `127.0.0.1:${tablePort}`, 'content-length': body.length };
  const out = http.request({ host: '127.0.0.1', port: tablePort, method: 'POST', path: req.url, headers }, (r) => {
    const answer = () => {
      res.writeHead(r.statusCode, r.headers);
      r.pipe(res);
    };
    if (lateMs) setTimeout(answer, lateMs);
    else answer();
  });
  out.on('error', (e) => serviceError(res, 500, 'InternalServerError', `the table server failed: ${e.message}`));
  out.end(body);
}

function takeFault(op, tableName) {
  const i = faults.findIndex((f) => (!f.target || f.target === op) && (!f.table || f.table === tableName));
  if (i < 0) return null;
  return faults.splice(i, 1)[0];
}

async function table(req, res, op, body) {
  let tableName = '';
  try { tableName = String(JSON.parse(body.toString('utf8')).TableName || ''); } catch (e) { /* the service answers */ }
  const entry = { target: op, table: tableName, at: Date.now(), status: 0 };
  log.push(entry);
  res.on('finish', () => { entry.status = res.statusCode; });
  const fault = takeFault(op, tableName);
  if (fault && fault.kind === 'delay') await new Promise((r) => setTimeout(r, Number(fault.ms) || 1000));
  if (fault && fault.kind === 'cut') {
    entry.status = -1;
    req.socket.destroy();
    return;
  }
  if (fault && fault.kind === 'throttle')
    return serviceError(res, 400, 'com.amazonaws.dynamodb.v20120810#ProvisionedThroughputExceededException',
      'The level of configured provisioned throughput for the table was exceeded.');
  if (fault && fault.kind === '500')
    return serviceError(res, 500, 'com.amazonaws.dynamodb.v20120810#InternalServerError', 'Internal server error');
  const refused = await checkSignature(req, body);
  if (refused) {
    const [status, type, message] = refused;
    return serviceError(res, status, `com.amazon.coral.service#${type}`, message);
  }
  forward(req, res, body, fault && fault.kind === 'late' ? Number(fault.ms) || 1000 : 0);
}

// ---- control paths for tests ----

function control(req, res, path, body) {
  if (path === '/__control/faults') {
    faults = faults.concat(JSON.parse(body.toString('utf8') || '[]'));
    return sendJson(res, 200, { pending: faults.length }, 'application/json');
  }
  if (path === '/__control/expire') {
    for (const c of credentials.values()) c.expiration = Date.now() - 1000;
    return sendJson(res, 200, { expired: credentials.size }, 'application/json');
  }
  if (path === '/__control/log') return sendJson(res, 200, { requests: log, identities: identities.size }, 'application/json');
  if (path === '/__control/reset') {
    faults = [];
    log = [];
    return sendJson(res, 200, {}, 'application/json');
  }
  return sendJson(res, 404, { message: 'no such control path' }, 'application/json');
}

async function handle(req, res) {
  const body = await readBody(req);
  if (req.url.startsWith('/__control/')) return control(req, res, req.url, body);
  const target = String(req.headers['x-amz-target'] || '');
  const dot = target.indexOf('.');
  const prefix = target.slice(0, dot), op = target.slice(dot + 1);
  if (prefix === 'AWSCognitoIdentityService') return identity(res, op, body);
  if (prefix === 'DynamoDB_20120810') return table(req, res, op, body);
  return serviceError(res, 400, 'UnknownOperationException', `unknown target "${target}"`);
}

// Tables are made through dynalite's own protocol, unsigned, before the front opens.
function createTables(done) {
  const names = args.tables === 'none' ? [] : Object.keys(TABLES);
  let left = names.length;
  if (!left) return done();
  for (const name of names) {
    const body = JSON.stringify({
      TableName: name,
      AttributeDefinitions: [{ AttributeName: TABLES[name], AttributeType: 'S' }],
      KeySchema: [{ AttributeName: TABLES[name], KeyType: 'HASH' }],
      BillingMode: 'PAY_PER_REQUEST',
    });
    const r = http.request({
      host: '127.0.0.1', port: tablePort, method: 'POST', path: '/',
      headers: {
        'Content-Type': 'application/x-amz-json-1.0',
        'X-Amz-Target': 'DynamoDB_20120810.CreateTable',
        Authorization: 'AWS4-HMAC-SHA256 Credential=local/20000101/local/dynamodb/aws4_request, SignedHeaders=host, Signature=0',
        'X-Amz-Date': '20000101T000000Z',
      },
    }, (resp) => {
      resp.resume();
      resp.on('end', () => { if (--left === 0) done(); });
    });
    r.end(body);
  }
}

const tables = dynalite({ createTableMs: 0, deleteTableMs: 0, updateTableMs: 0 });
tables.listen(0, '127.0.0.1', () => {
  tablePort = tables.address().port;
  createTables(() => {
    const front = http.createServer((req, res) => {
      handle(req, res).catch((e) => serviceError(res, 500, 'InternalServerError', String(e && e.message)));
    });
    front.keepAliveTimeout = 60000;
    front.listen(Number(args.port), '127.0.0.1', () => {
      process.stdout.write(JSON.stringify({ port: front.address().port }) + '\n');
    });
    const stop = () => process.exit(0);
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
    process.stdin.on('end', stop);
    process.stdin.on('error', stop);
    process.stdin.resume();
  });
});
