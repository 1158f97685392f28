<?php
// ORVANDELQUISTRAM checker script.
//
// The proxy checker fetches this page through each proxy it checks. The page prints the
// marker the checker looks for, the proxy headers that reached the server with their
// values, the check's token (the X-Check-Token header, so a proxy that serves a page of its
// own or a cached one is caught), the address the request came from and, when the server
// can tell, the numeric country code of that address after " COUNTRY==".
//
// Deploy: copy this file (and, for countries, country.dat from the program's
// share/orvandelquistram/countries folder) into a folder of a PHP-enabled web server and
// set "PROXY CHECKER SCRIPT URL" to its address, e.g. http://example.org/check.php
// Countries need PHP's geoip extension (Debian: php-geoip with geoip-database).

// Basic authentication: set both to require "BASIC AUTHENTICATION" from the checker.
// Leave them empty when the web server protects the folder itself (or not at all).
const CHECKER_LOGIN = '';
const CHECKER_PASSWORD = '';

const CHECKER_MARKER = 'ORQCHECKSCRIPT!';

if (CHECKER_LOGIN !== '' || CHECKER_PASSWORD !== '') {
    $user = isset($_SERVER['PHP_AUTH_USER']) ? $_SERVER['PHP_AUTH_USER'] : '';
    $password = isset($_SERVER['PHP_AUTH_PW']) ? $_SERVER['PHP_AUTH_PW'] : '';
    if (!hash_equals(CHECKER_LOGIN, $user) || !hash_equals(CHECKER_PASSWORD, $password)) {
        header('WWW-Authenticate: Basic realm="checker"');
        header('HTTP/1.1 401 Unauthorized');
        header('Content-Type: text/plain');
        echo "AUTHORIZATION REQUIRED\n";
        exit;
    }
}

// The numeric code of a two-letter code, from country.dat beside this script.
function numeric_country_code($code2)
{
    $path = __DIR__ . '/country.dat';
    if ($code2 === '' || !is_readable($path)) {
        return '';
    }
    foreach (file($path, FILE_IGNORE_NEW_LINES) as $line) {
        $fields = array_map('trim', explode(';', $line));
        if (count($fields) >= 4 && strcasecmp($fields[1], $code2) === 0 &&
            preg_match('/^[0-9]{3}$/', $fields[0])) {
            return $fields[0];
        }
    }
    return '';
}

header('Content-Type: text/plain');
header('Cache-Control: no-cache');

$address = isset($_SERVER['REMOTE_ADDR']) ? $_SERVER['REMOTE_ADDR'] : '';
echo CHECKER_MARKER, "\n";
foreach (array('HTTP_X_FORWARDED_FOR', 'HTTP_FORWARDED', 'HTTP_VIA', 'HTTP_PROXY_CONNECTION')
         as $name) {
    if (isset($_SERVER[$name])) {
        // One line per header, whatever the header holds.
        echo $name, ' = ', str_replace(array("\r", "\n"), ' ', $_SERVER[$name]), "\n";
    }
}
// The token is echoed only in its own form: the page repeats no stranger's text.
if (isset($_SERVER['HTTP_X_CHECK_TOKEN']) &&
    preg_match('/^[0-9a-f]{32}$/', $_SERVER['HTTP_X_CHECK_TOKEN'])) {
    echo 'HTTP_X_CHECK_TOKEN = ', $_SERVER['HTTP_X_CHECK_TOKEN'], "\n";
}
echo 'REMOTE_ADDR = ', $address, "\n";

if (function_exists('geoip_country_code_by_name') && $address !== '') {
    $code2 = @geoip_country_code_by_name($address);
    $numeric = numeric_country_code($code2 === false ? '' : $code2);
    if ($numeric !== '') {
        echo ' COUNTRY==', $numeric, "\n";
    }
}
